// Character counts of long rows, kept across edits.

#include "app/components/code_input/long_rows.h"

#include <algorithm>
#include <numeric>

#include "app/components/text_editing/row_lengths.h"

namespace vy::app {
namespace {

// Turns byte offsets of a long row into character counts and back without rereading the row each
// time. Both directions add up counts of 4096-byte blocks, filled in on demand, and scan bytes
// only past the last block added. The counts hold no link to their text, so each edit must be
// passed on before the next query.
constexpr std::size_t kKeptRows = 64;

}  // namespace

RowCharacterCounts::Row& RowCharacterCounts::row(std::size_t start) {
  auto it =
      std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.start == start; });
  if (it == rows_.end()) {
    if (rows_.size() >= kKeptRows) rows_.erase(rows_.begin());
    rows_.push_back(Row{start, {}});
    return rows_.back();
  }
  // The row found moves to the back, so the front one is the longest unused and is dropped first.
  if (it + 1 != rows_.end()) std::rotate(it, it + 1, rows_.end());
  return rows_.back();
}

void RowCharacterCounts::count_blocks(Row& row, const GapText& text, std::size_t length,
                                      std::size_t blocks) {
  blocks = std::min(blocks, length / kBlock);
  while (row.blocks.size() < blocks) {
    const std::size_t at = row.start + row.blocks.size() * kBlock;
    row.blocks.push_back(characters_in(text.view(at, kBlock, scratch_)));
  }
}

std::size_t RowCharacterCounts::before(const GapText& text, std::size_t start, std::size_t length,
                                       std::size_t offset) {
  offset = std::min(offset, length);
  Row& counts = row(start);
  const std::size_t whole = offset / kBlock;
  count_blocks(counts, text, length, whole);
  const std::size_t counted = std::accumulate(
      counts.blocks.begin(), counts.blocks.begin() + static_cast<long>(whole), std::size_t{0});
  const std::size_t rest = whole * kBlock;
  return counted + characters_in(text.view(start + rest, offset - rest, scratch_));
}

std::size_t RowCharacterCounts::offset_after(const GapText& text, std::size_t start,
                                             std::size_t length, std::size_t characters) {
  Row& counts = row(start);
  std::size_t block = 0;
  for (;; ++block) {
    count_blocks(counts, text, length, block + 1);
    // For 5000 characters and blocks of 4096 and 4000, the first block leaves 904 and the second
    // holds more, so the scan starts at byte 4096. On an equal count the search goes on, since the
    // character wanted then lies past this block.
    if (block >= counts.blocks.size() || counts.blocks[block] > characters) break;
    characters -= counts.blocks[block];
  }
  // Within the block (or the row's tail): the character starts one by one.
  const std::size_t from = block * kBlock;
  const std::string_view bytes =
      text.view(start + from, std::min(kBlock, length - std::min(length, from)), scratch_);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80) continue;
    if (characters == 0) return from + i;
    --characters;
  }
  return length;
}

// Offsets are those before the edit. Rows starting inside the replaced bytes are forgotten, later
// ones move: 10 bytes becoming 4 takes a start of 5000 to 4994.
void RowCharacterCounts::edited(std::size_t start, std::size_t end, std::size_t inserted) {
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (it->start <= start) {
      // The blocks before the edit keep their bytes.
      const std::size_t kept = (start - it->start) / kBlock;
      if (it->blocks.size() > kept) it->blocks.resize(kept);
      ++it;
    } else if (it->start >= end) {
      it->start = it->start - (end - start) + inserted;
      ++it;
    } else {
      it = rows_.erase(it);
    }
  }
}

// Bytes 1000 to 1500 of a 10000-byte row give 512 to 1792: pieces 3 to 5 and one more on each
// side.
std::pair<std::size_t, std::size_t> whole_pieces_around(std::size_t from, std::size_t to,
                                                        std::size_t length) {
  const std::size_t first = from / kShapedPiece;
  return {first > 0 ? (first - 1) * kShapedPiece : 0,
          std::min(length, (to / kShapedPiece + 2) * kShapedPiece)};
}

}  // namespace vy::app
