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

void LspLineIndex::replace(std::string_view before, std::size_t start, std::size_t end,
                           std::string_view inserted) {
  // Whether a line starts at p depends on the bytes at p - 1 and p only, so the edit can change
  // only the starts from `start` up to one past its last byte; the later ones move with it.
  const std::size_t after_size = before.size() - (end - start) + inserted.size();
  const auto byte_after = [&](std::size_t i) -> char {
    if (i < start) return before[i];
    if (i < start + inserted.size()) return inserted[i - start];
    return before[i - start - inserted.size() + end];
  };
  std::vector<std::size_t> added;
  const std::size_t last_new = std::min(start + inserted.size() + 1, after_size);
  for (std::size_t p = std::max<std::size_t>(start, 1); p <= last_new; ++p) {
    const char c = byte_after(p - 1);
    if (c == '\n' || (c == '\r' && (p == after_size || byte_after(p) != '\n'))) added.push_back(p);
  }
  const auto first = static_cast<std::size_t>(
      std::lower_bound(starts_.begin() + 1, starts_.end(), std::max<std::size_t>(start, 1)) -
      starts_.begin());
  const auto last = static_cast<std::size_t>(
      std::upper_bound(starts_.begin() + 1, starts_.end(), end + 1) - starts_.begin());
  // Every start after the changed ones lies past `end`, so the subtraction comes first.
  for (std::size_t i = last; i < starts_.size(); ++i)
    starts_[i] = starts_[i] - end + start + inserted.size();
  const auto at = starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(first),
                                starts_.begin() + static_cast<std::ptrdiff_t>(last));
  starts_.insert(at, added.begin(), added.end());
}

}  // namespace vy::app
