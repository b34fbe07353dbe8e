// Lines, clusters and UTF-16 offsets, on top of the support library's Unicode helpers.

#include "app/components/text_editing/text_offsets.h"

#include <algorithm>
#include <cstring>

#include "core/support/unicode.h"

namespace vy::app {
namespace {

// How far back a line feed is looked for: past it, the text's start serves as well, since the
// grapheme steps look back only a few hundred bytes for a sure boundary themselves.
constexpr std::size_t kLineFeedLookBack = 4096;

// The position after the last "\n" at an index below `before` (within kLineFeedLookBack bytes),
// or 0. Every such position is a cluster boundary (a break after a line feed is unconditional, and
// no rule looks further back), so segmenting from there gives the text's own boundaries; so does
// segmenting from the text's start, at no more cost in a long line.
std::size_t after_last_line_feed_before(std::string_view text, std::size_t before) {
  before = std::min(before, text.size());
  const std::size_t window = std::min(before, kLineFeedLookBack);
  const void* lf = ::memrchr(text.data() + before - window, '\n', window);
  return lf == nullptr ? 0
                       : static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
}

}  // namespace

std::vector<std::size_t> line_start_offsets(std::string_view text) {
  std::vector<std::size_t> starts{0};
  const char* data = text.data();
  std::size_t at = 0;
  while (at < text.size()) {
    const void* lf = std::memchr(data + at, '\n', text.size() - at);
    if (lf == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
    starts.push_back(at);
  }
  return starts;
}

std::size_t row_of_offset(LineStarts line_starts, std::size_t offset) {
  const std::size_t after = line_starts.upper_bound(offset);
  return after == 0 ? 0 : after - 1;
}

std::size_t line_end_of_row(std::string_view text, LineStarts line_starts, std::size_t row) {
  if (row + 1 >= line_starts.size()) return text.size();
  return outside_line_break(text, line_starts[row + 1] - 1);
}

std::size_t outside_line_break(std::string_view text, std::size_t offset) {
  const bool inside_pair =
      offset > 0 && offset < text.size() && text[offset] == '\n' && text[offset - 1] == '\r';
  return inside_pair ? offset - 1 : offset;
}

std::size_t previous_cluster_boundary(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  if (offset == 0) return 0;
  const std::size_t from = after_last_line_feed_before(text, offset - 1);
  return from + previous_grapheme_boundary(text.substr(from), offset - from);
}

std::size_t next_cluster_boundary(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  const std::size_t from = after_last_line_feed_before(text, offset);
  return from + next_grapheme_boundary(text.substr(from), offset - from);
}

std::size_t character_start(std::string_view text, std::size_t offset, std::size_t from) {
  if (offset >= text.size()) return text.size();
  // Decoding may start at any byte no earlier sequence can take: one that is no continuation byte,
  // or one after three continuation bytes (a sequence takes at most three). One lies within four
  // bytes before the offset, so a long line is not decoded from its start.
  auto continuation = [&](std::size_t at) {
    return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  };
  std::size_t unit = offset;  // offset itself when the three bytes before it are continuations
  for (std::size_t back = 0; back <= 3 && back <= offset; ++back) {
    if (!continuation(offset - back)) {
      unit = offset - back;
      break;
    }
  }
  std::size_t at = std::max(std::min(from, offset), unit);
  while (true) {
    const std::size_t length = decode_utf8_at(text, at).length;
    if (at + length > offset) return at;
    at += length;
  }
}

std::size_t offset_to_utf16(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return utf16_length(text);
  // The support library counts only the characters that end by the offset; one cut by the offset
  // counts here too.
  const std::size_t units = utf8_offset_to_utf16(text, offset);
  const std::size_t cut = utf16_offset_to_utf8(text, units);
  if (cut >= offset) return units;
  return units + utf16_length(text.substr(cut, decode_utf8_at(text, cut).length));
}

std::size_t offset_from_utf16(std::string_view text, std::size_t utf16_offset) {
  // The support library rounds an offset inside a surrogate pair down to the character's start;
  // here it lands after the character.
  const std::size_t at = utf16_offset_to_utf8(text, utf16_offset);
  if (at < text.size() && utf8_offset_to_utf16(text, at) < utf16_offset) {
    return at + decode_utf8_at(text, at).length;
  }
  return at;
}

}  // namespace vy::app
