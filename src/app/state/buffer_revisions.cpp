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

// The part of `text` in [begin, end) that lies on the same side of the gap as `at` (at < end)
// and, from `at`, towards `end`: a view of the storage, never a copy.
std::string_view piece_from(const GapText& text, std::size_t at, std::size_t end) {
  const auto pieces = text.pieces();
  const std::size_t split = pieces[0].size();
  if (at < split) return pieces[0].substr(at, std::min(end, split) - at);
  return pieces[1].substr(at - split, end - at);
}

// Like piece_from, the part that ends at `at` (begin < at) and reaches back towards `begin`.
std::string_view piece_before(const GapText& text, std::size_t begin, std::size_t at) {
  const auto pieces = text.pieces();
  const std::size_t split = pieces[0].size();
  if (at <= split) return pieces[0].substr(begin, at - begin);
  const std::size_t from = std::max(begin, split);
  return pieces[1].substr(from - split, at - from);
}

// How many bytes of `text` from `begin` on agree with `saved`, up to `end`.
std::size_t agreeing_from_start(const GapText& text, std::string_view saved, std::size_t begin,
                                std::size_t end) {
  std::size_t at = begin;
  while (at < end) {
    const std::string_view mine = piece_from(text, at, end);
    const std::size_t same = shared_start_length(mine, saved.substr(at, mine.size()));
    at += same;
    if (same < mine.size()) break;
  }
  return at - begin;
}

// How many bytes of `text` before `end` agree with `saved`, back to `begin`.
std::size_t agreeing_from_end(const GapText& text, std::string_view saved, std::size_t begin,
                              std::size_t end) {
  std::size_t at = end;
  while (at > begin) {
    const std::string_view mine = piece_before(text, begin, at);
    const std::size_t same = shared_end_length(mine, saved.substr(at - mine.size(), mine.size()));
    at -= same;
    if (same < mine.size()) break;
  }
  return end - at;
}

// Sets the dirty flag from matching ends known to hold, widening them across the bytes between
// while the two texts are as long (texts of other lengths differ whatever lies between).
void settle_dirty(OpenDocument& document, std::size_t prefix, std::size_t suffix) {
  const GapText& text = document.text;
  const std::string_view saved = document.saved_text;
  const bool same_size = text.size() == saved.size();
  if (same_size && prefix + suffix < text.size()) {
    // Only the bytes between the known ends are read, in place on each side of the gap.
    prefix += agreeing_from_start(text, saved, prefix, text.size() - suffix);
    suffix += agreeing_from_end(text, saved, prefix, text.size() - suffix);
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

void set_saved_text(OpenDocument& document, std::string text, std::optional<DiskStamp> disk,
                    std::uint64_t text_revision) {
  document.saved_text = std::move(text);
  document.disk = disk;
  if (text_revision != 0 && text_revision == document.revision) {
    document.dirty = false;
    document.saved_match = {document.revision, document.text.size(), document.text.size()};
    return;
  }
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
  document.disk = read.disk;
  // The bytes the buffer already holds, saved: its revision stays, so nothing asked of it since
  // (a server's edit, a sync) takes it for a change.
  if (document.revision != 0 && !document.dirty && document.text == read.text) return;
  std::swap(document.text, read.text);
  std::swap(document.saved_text, read.saved_text);
  document.dirty = false;
  document.revision = read.revision;
  document.saved_match = read.saved_match;
}

}  // namespace vy::app
