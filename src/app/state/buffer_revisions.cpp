#include "app/state/buffer_revisions.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/support/text_difference.h"

namespace vy::app {

std::uint64_t next_buffer_revision(AppState& state) {
  return state.buffer_revisions.fetch_add(1) + 1;
}

void set_buffer_text(AppState& state, OpenDocument& document, std::string text) {
  document.text = std::move(text);
  document.revision = next_buffer_revision(state);
}

namespace {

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
    const std::size_t agreed = shared_start_length(between, saved.substr(prefix, middle));
    prefix += agreed;
    suffix += shared_end_length(between.substr(agreed),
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

void take_read_document(OpenDocument& document, OpenDocument& read) {
  std::swap(document.text, read.text);
  std::swap(document.saved_text, read.saved_text);
  document.dirty = false;
  document.revision = read.revision;
  document.saved_match = read.saved_match;
  document.disk = read.disk;
}

}  // namespace vy::app
