// The walk back over bit rows of the common-subsequence table.
//
// Bit j - 1 of row i is set when L(i, j) = L(i, j - 1), L being the common-subsequence length of
// the first i old and the first j new lines. Row 0 is all set, and row i follows from row i - 1 (V)
// and the columns where the new line equals old line i (M) as (V + (V & M)) | (V & ~M) (the
// bit-vector method of Allison and Dix, in Hyyrö's form). The sum carries from low columns to high
// ones, so the first w words of a row depend only on the first w words of the rows above, and
// L(i, j) is j less the set bits below j.
//
// The walk needs, at a cell whose lines differ, whether L(i - 1, j) >= L(i, j - 1): whether the
// step up from the cell to the left is at least the step up from the cell above. The first is a
// bit of row i; the second the difference of L(i, j) and L(i - 1, j), both kept as the walk moves
// and counted again from the bits when it changes rows.

#include "app/proposal_diff/bit_rows_walk.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>

namespace vy::app {
namespace {

constexpr std::size_t kWordBits = 64;

std::size_t words_for(std::size_t columns) {
  return (columns + kWordBits - 1) / kWordBits;
}

// The columns where each line id stands in the new text, in order. An id in more columns than a
// row has words also has a mask of its own, so a row never sets and clears more bits than it has
// words.
class MatchColumns {
 public:
  MatchColumns(std::span<const std::uint32_t> b, std::size_t words) : words_(words) {
    std::uint32_t ids = 0;
    for (const std::uint32_t id : b) ids = std::max(ids, id + 1);
    starts_.assign(ids + 1, 0);
    for (const std::uint32_t id : b) ++starts_[id + 1];
    std::partial_sum(starts_.begin(), starts_.end(), starts_.begin());
    columns_.resize(b.size());
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (std::size_t j = 0; j < b.size(); ++j)
      columns_[next[b[j]]++] = static_cast<std::uint32_t>(j);
    mask_of_id_.assign(ids, kNoMask);
    for (std::uint32_t id = 0; id < ids; ++id) {
      if (starts_[id + 1] - starts_[id] <= words_) continue;
      mask_of_id_[id] = masks_.size() / words_;
      masks_.resize(masks_.size() + words_, 0);
      std::uint64_t* mask = masks_.data() + mask_of_id_[id] * words_;
      for (const std::uint32_t column : columns_of(id)) {
        mask[column / kWordBits] |= std::uint64_t{1} << (column % kWordBits);
      }
    }
  }

  std::span<const std::uint32_t> columns_of(std::uint32_t id) const {
    if (id + 1 >= starts_.size()) return {};
    return std::span(columns_).subspan(starts_[id], starts_[id + 1] - starts_[id]);
  }
  const std::uint64_t* mask_of(std::uint32_t id) const {
    if (id >= mask_of_id_.size() || mask_of_id_[id] == kNoMask) return nullptr;
    return masks_.data() + mask_of_id_[id] * words_;
  }

 private:
  static constexpr std::size_t kNoMask = std::numeric_limits<std::size_t>::max();
  std::size_t words_;
  std::vector<std::uint32_t> starts_;  // by id, one past the last: where its columns start
  std::vector<std::uint32_t> columns_;
  std::vector<std::size_t> mask_of_id_;
  std::vector<std::uint64_t> masks_;
};

// The first `words` words of a row from those of the row above and the columns that match.
void next_row(const std::uint64_t* above, const std::uint64_t* match, std::uint64_t* out,
              std::size_t words) {
  std::uint64_t carry = 0;
  for (std::size_t w = 0; w < words; ++w) {
    const std::uint64_t v = above[w];
    const std::uint64_t sum = v + (v & match[w]);
    const std::uint64_t total = sum + carry;
    carry = static_cast<std::uint64_t>(sum < v) | static_cast<std::uint64_t>(total < sum);
    out[w] = total | (v & ~match[w]);
  }
}

// The rows of the table: every band-th row kept from one pass over the old lines, the rows between
// two kept ones computed again when the walk first reads one of them, as far as the walk's column.
class BitRows {
 public:
  BitRows(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b)
      : a_(a), words_(words_for(b.size())), matches_(b, words_), scratch_(words_, 0) {
    band_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(std::sqrt(a.size()))));
    kept_.resize((a.size() / band_ + 1) * words_);
    band_rows_.resize((band_ - 1) * words_);
    std::fill_n(kept_.begin(), words_, ~std::uint64_t{0});
    std::vector<std::uint64_t> above(kept_.begin(), kept_.begin() + words_);
    std::vector<std::uint64_t> row(words_);
    for (std::size_t i = 1; i <= a.size(); ++i) {
      make_row(a[i - 1], above.data(), row.data(), words_);
      if (i % band_ == 0) std::copy(row.begin(), row.end(), kept_.begin() + i / band_ * words_);
      std::swap(above, row);
    }
  }

  // L(i, j).
  std::size_t length(std::size_t i, std::size_t j) {
    const std::uint64_t* bits = row(i, j);
    std::size_t set = 0;
    for (std::size_t w = 0; w < j / kWordBits; ++w) set += std::popcount(bits[w]);
    if (j % kWordBits != 0) {
      set += std::popcount(bits[j / kWordBits] & ((std::uint64_t{1} << (j % kWordBits)) - 1));
    }
    return j - set;
  }

  // L(i, j) - L(i, j - 1), for j > 0.
  std::size_t rise(std::size_t i, std::size_t j) {
    const std::size_t column = j - 1;
    return 1 - ((row(i, j)[column / kWordBits] >> (column % kWordBits)) & 1U);
  }

 private:
  // Row i, valid in its first `columns` columns. The walk's column never grows, so a band
  // computed as far as the walk's column then serves every later read of it.
  const std::uint64_t* row(std::size_t i, std::size_t columns) {
    const std::size_t band = i / band_;
    if (i % band_ == 0) return kept_.data() + band * words_;
    if (band != loaded_band_) {
      loaded_band_ = band;
      const std::size_t words = words_for(columns);
      const std::uint64_t* above = kept_.data() + band * words_;
      const std::size_t last = std::min(band * band_ + band_ - 1, a_.size());
      for (std::size_t r = band * band_ + 1; r <= last; ++r) {
        std::uint64_t* out = band_rows_.data() + (r - band * band_ - 1) * words_;
        make_row(a_[r - 1], above, out, words);
        above = out;
      }
    }
    return band_rows_.data() + (i - band * band_ - 1) * words_;
  }

  void make_row(std::uint32_t id, const std::uint64_t* above, std::uint64_t* out,
                std::size_t words) {
    if (const std::uint64_t* mask = matches_.mask_of(id)) return next_row(above, mask, out, words);
    const std::span<const std::uint32_t> columns = matches_.columns_of(id);
    if (columns.empty()) {
      std::copy_n(above, words, out);
      return;
    }
    const std::size_t limit = words * kWordBits;
    for (const std::uint32_t column : columns) {
      if (column >= limit) break;
      scratch_[column / kWordBits] |= std::uint64_t{1} << (column % kWordBits);
    }
    next_row(above, scratch_.data(), out, words);
    for (const std::uint32_t column : columns) {
      if (column >= limit) break;
      scratch_[column / kWordBits] = 0;
    }
  }

  std::span<const std::uint32_t> a_;
  std::size_t words_;
  MatchColumns matches_;
  std::vector<std::uint64_t> scratch_;  // all zero between rows
  std::size_t band_ = 1;
  std::vector<std::uint64_t> kept_;       // rows 0, band, 2 band, …
  std::vector<std::uint64_t> band_rows_;  // the rows between two kept ones
  std::size_t loaded_band_ = std::numeric_limits<std::size_t>::max();
};

}  // namespace

WalkEnd walk_back_bit_rows(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                           std::vector<DiffLineKind>& steps) {
  BitRows rows(a, b);
  std::size_t i = a.size();
  std::size_t j = b.size();
  std::size_t here = rows.length(i, j);       // L(i, j)
  std::size_t above = rows.length(i - 1, j);  // L(i - 1, j)
  while (i > 0 && j > 0) {
    if (a[i - 1] == b[j - 1]) {
      steps.push_back(DiffLineKind::Unchanged);
      here = above - rows.rise(i - 1, j);
      --i;
      --j;
      if (i > 0 && j > 0) above = rows.length(i - 1, j);
    } else if (rows.rise(i, j) >= here - above) {
      steps.push_back(DiffLineKind::Removed);
      here = above;
      --i;
      if (i > 0) above = rows.length(i - 1, j);
    } else {
      // The step up from the left is 0 here, so L(i, j - 1) = L(i, j).
      steps.push_back(DiffLineKind::Added);
      above -= rows.rise(i - 1, j);
      --j;
    }
  }
  return WalkEnd{i, j};
}

}  // namespace vy::app
