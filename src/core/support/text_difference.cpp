#include "core/support/text_difference.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace vy {
namespace {

// The bytes of `text` from `at` to the end of the piece holding `at` (empty at the end).
std::string_view run_from(const std::array<std::string_view, 2>& pieces, std::size_t at) {
  if (at < pieces[0].size()) return pieces[0].substr(at);
  return pieces[1].substr(std::min(at - pieces[0].size(), pieces[1].size()));
}

// The bytes of `text` before `end` back to the start of the piece holding byte end - 1.
std::string_view run_before(const std::array<std::string_view, 2>& pieces, std::size_t end) {
  if (end > pieces[0].size()) return pieces[1].substr(0, end - pieces[0].size());
  return pieces[0].substr(0, end);
}

}  // namespace

// memcmp a block at a time, then byte by byte in the block that differs.
std::size_t shared_start_length(std::string_view a, std::string_view b) {
  constexpr std::size_t kBlock = 4096;
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t at = 0;
  while (at + kBlock <= n && std::memcmp(a.data() + at, b.data() + at, kBlock) == 0) at += kBlock;
  while (at < n && a[at] == b[at]) ++at;
  return at;
}

std::size_t shared_end_length(std::string_view a, std::string_view b) {
  constexpr std::size_t kBlock = 4096;
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t at = 0;  // bytes matched from the ends
  while (at + kBlock <= n && std::memcmp(a.data() + a.size() - at - kBlock,
                                         b.data() + b.size() - at - kBlock, kBlock) == 0) {
    at += kBlock;
  }
  while (at < n && a[a.size() - at - 1] == b[b.size() - at - 1]) ++at;
  return at;
}

std::optional<TextDifference> difference_between(const GapText& old_text, const GapText& new_text) {
  const auto old_pieces = old_text.pieces();
  const auto new_pieces = new_text.pieces();
  const std::size_t shortest = std::min(old_text.size(), new_text.size());
  std::size_t start = 0;
  while (start < shortest) {
    const std::string_view a = run_from(old_pieces, start), b = run_from(new_pieces, start);
    const std::size_t same = shared_start_length(a, b);
    start += same;
    if (same < std::min(a.size(), b.size())) break;
  }
  if (start == old_text.size() && start == new_text.size()) return std::nullopt;
  // The common end, within what the common start left of the shorter text.
  std::size_t end = 0;
  while (start + end < shortest) {
    std::string_view a = run_before(old_pieces, old_text.size() - end);
    std::string_view b = run_before(new_pieces, new_text.size() - end);
    const std::size_t room = shortest - start - end;
    if (a.size() > room) a = a.substr(a.size() - room);
    if (b.size() > room) b = b.substr(b.size() - room);
    const std::size_t same = shared_end_length(a, b);
    end += same;
    if (same < std::min(a.size(), b.size())) break;
  }
  return TextDifference{start, old_text.size() - end, new_text.size() - end};
}

}  // namespace vy
