#include "app/state/lsp_line_index.h"

#include <algorithm>
#include <iterator>

namespace vy::app {

LspLineIndex::LspLineIndex(std::string_view text) {
  starts_.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
      starts_.push_back(i + 1);
  }
}

ServerPosition LspLineIndex::position(std::string_view text, std::size_t offset) const {
  offset = std::min(offset, text.size());
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  const auto line = static_cast<std::size_t>(std::distance(starts_.begin(), after)) - 1;
  std::uint32_t units = 0;
  for (std::size_t i = starts_[line]; i < offset; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    // A four-byte sequence lies outside the Basic Multilingual Plane: a surrogate pair.
    units += (byte & 0xF8) == 0xF0 ? 2 : 1;
  }
  return ServerPosition{static_cast<std::uint32_t>(line), units};
}

bool LspLineIndex::replace(std::string_view before, std::size_t start, std::size_t end,
                           std::string_view inserted) {
  const std::string_view removed = before.substr(start, end - start);
  if (inserted.find('\r') != std::string_view::npos ||
      removed.find('\r') != std::string_view::npos || (start > 0 && before[start - 1] == '\r'))
    return false;
  // No carriage return is involved: line starts are exactly the bytes after a line feed.
  std::vector<std::size_t> added;
  for (std::size_t i = inserted.find('\n'); i != std::string_view::npos;
       i = inserted.find('\n', i + 1))
    added.push_back(start + i + 1);
  const auto first = static_cast<std::size_t>(
      std::upper_bound(starts_.begin(), starts_.end(), start) - starts_.begin());
  const auto last = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), end) -
                                             starts_.begin());
  // Every start after the removed bytes lies past `end`, so the subtraction comes first.
  for (std::size_t i = last; i < starts_.size(); ++i)
    starts_[i] = starts_[i] - end + start + inserted.size();
  const auto at = starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(first),
                                starts_.begin() + static_cast<std::ptrdiff_t>(last));
  starts_.insert(at, added.begin(), added.end());
  return true;
}

}  // namespace vy::app
