#include "app/state/buffer_revisions.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace vy::app {

std::uint64_t next_buffer_revision(AppState& state) {
  return state.buffer_revisions.fetch_add(1) + 1;
}

void set_buffer_text(AppState& state, OpenDocument& document, std::string text) {
  document.text = std::move(text);
  document.revision = next_buffer_revision(state);
}

namespace {

constexpr std::size_t kChunk = 256;

// How many leading bytes of a and b agree (a and b are as long).
std::size_t agreeing_prefix(std::string_view a, std::string_view b) {
  std::size_t at = 0;
  while (at + kChunk <= a.size() && std::memcmp(a.data() + at, b.data() + at, kChunk) == 0)
    at += kChunk;
  while (at < a.size() && a[at] == b[at]) ++at;
  return at;
}

// How many trailing bytes of a and b agree (a and b are as long).
std::size_t agreeing_suffix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  const std::size_t size = a.size();
  while (n + kChunk <= size &&
         std::memcmp(a.data() + size - n - kChunk, b.data() + size - n - kChunk, kChunk) == 0)
    n += kChunk;
  while (n < size && a[size - n - 1] == b[size - n - 1]) ++n;
  return n;
}

// Sets the dirty flag from matching ends known to hold, widening them across the bytes between
// while the two texts are as long (texts of other lengths differ whatever lies between).
void settle_dirty(OpenDocument& document, std::size_t prefix, std::size_t suffix) {
  const GapText& text = document.text;
  const std::string_view saved = document.saved_text;
  const bool same_size = text.size() == saved.size();
  if (same_size && prefix + suffix < text.size()) {
    // Only the bytes between the known ends are read.
    std::string scratch;
    const std::size_t middle = text.size() - suffix - prefix;
    const std::string_view between = text.view(prefix, middle, scratch);
    const std::size_t agreed = agreeing_prefix(between, saved.substr(prefix, middle));
    prefix += agreed;
    suffix += agreeing_suffix(between.substr(agreed),
                              saved.substr(prefix, text.size() - suffix - prefix));
  }
  document.dirty = !same_size || prefix + suffix < text.size();
  // Equal texts agree from either end all the way, so a later edit keeps both ends known (and the
  // keystroke that types back to the saved text compares nothing).
  if (!document.dirty) prefix = suffix = text.size();
  document.saved_match = {document.revision, prefix, suffix};
}

}  // namespace

void edit_buffer_text(OpenDocument& document, const BufferEdit& edit, std::uint64_t revision) {
  const OpenDocument::SavedMatch known = document.saved_match;
  const bool holds = document.revision != 0 && known.revision == document.revision;
  const std::size_t old_size = document.text.size();
  document.text.replace(edit.start, edit.end - edit.start, edit.text);
  document.revision = revision;
  // The bytes before the edit's start and after its end are those of the text before it.
  settle_dirty(document, holds ? std::min(known.prefix, edit.start) : 0,
               holds ? std::min(known.suffix, old_size - edit.end) : 0);
}

void replace_buffer_text(OpenDocument& document, std::string text, std::uint64_t revision) {
  document.text = std::move(text);
  document.revision = revision;
  settle_dirty(document, 0, 0);
}

void set_saved_text(OpenDocument& document, std::string text, std::optional<DiskStamp> disk) {
  document.saved_text = std::move(text);
  document.disk = disk;
  settle_dirty(document, 0, 0);
}

OpenDocument opened_document(AppState& state, std::string path, std::string text,
                             std::optional<DiskStamp> disk) {
  OpenDocument document{std::move(path), text, std::move(text), false};
  document.disk = disk;
  document.revision = next_buffer_revision(state);
  document.saved_match = {document.revision, document.text.size(), document.text.size()};
  return document;
}

}  // namespace vy::app
