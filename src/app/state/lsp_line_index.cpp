#include "app/state/lsp_line_index.h"

#include <algorithm>
#include <iterator>

namespace vy::app {

namespace {

std::vector<std::size_t> server_line_starts(std::string_view text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
      starts.push_back(i + 1);
  }
  return starts;
}

}  // namespace

LspLineIndex::LspLineIndex(std::string_view text) : starts_(server_line_starts(text)) {}

ServerPosition LspLineIndex::position(const GapText& text, std::size_t offset) const {
  offset = std::min(offset, text.size());
  const std::size_t line = starts_.upper_bound(offset) - 1;
  std::uint32_t units = 0;
  for (std::size_t i = starts_[line]; i < offset; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    // A four-byte sequence lies outside the Basic Multilingual Plane: a surrogate pair.
    units += (byte & 0xF8) == 0xF0 ? 2 : 1;
  }
  return ServerPosition{static_cast<std::uint32_t>(line), units};
}

void LspLineIndex::replace(const GapText& before, std::size_t start, std::size_t end,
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
  // The first start (0) never changes, so the changed ones are looked for after it.
  const std::size_t first = starts_.lower_bound(std::max<std::size_t>(start, 1));
  const std::size_t last = starts_.upper_bound(end + 1);
  starts_.replace(first, last, added, inserted.size() - (end - start));
}

}  // namespace vy::app
