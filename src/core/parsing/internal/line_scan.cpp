/*
 * Cuts text into lines and finds where words end, copying nothing: the lines are views into the
 * caller's text, which must outlive them.
 */
#include "core/parsing/internal/line_scan.h"

#include <algorithm>

#include "core/support/unicode.h"

namespace vy {

std::vector<std::string_view> split_scanner_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Only a line ended by "\n" loses its "\r": "a\r\nb\r" gives "a" and "b\r".
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (last) break;
    start = end + 1;
  }
  return lines;
}

size_t find_white_space_or(std::string_view text, size_t from, std::string_view stops) {
  size_t i = from;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (stops.find(static_cast<char>(b)) != std::string_view::npos) return i;
    if (b < 0x80) {
      if (b == ' ' || (b >= '\t' && b <= '\r')) return i;
      ++i;
      continue;
    }
    const DecodedChar c = decode_utf8_at(text, i);
    if (c.valid && is_white_space(c.code)) return i;
    // Bytes that do not decode count as ordinary text; the minimum step of one byte keeps the loop
    // from standing still.
    i += std::max<size_t>(c.length, 1);
  }
  return text.size();
}

}  // namespace vy
