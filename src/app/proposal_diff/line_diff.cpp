// The line diff: a longest common subsequence of the two line lists, walked back from the end of
// both texts, a tie taking the old line as removed.
//
// The table of common-subsequence lengths is never kept. The walk back only asks, at a cell whose
// lines differ, whether the length above is at least the one to the left, so one bit per cell is
// kept and the lengths live in two rows. Equal lines at the end of both texts are cut off first:
// the walk takes them as unchanged before it reads any cell, and no cell of the rest depends on
// them. (Cutting a common prefix would change the result: the walk may leave the prefix's
// diagonal, as with old [a] against new [a, a].)

#include "app/proposal_diff/line_diff.h"

#include <algorithm>
#include <memory>
#include <span>
#include <utility>

#include "app/proposal_diff/line_ids.h"
#include "app/proposal_diff/text_lines.h"

namespace vy::app {
namespace {

// One bit per cell of rows 1..m and columns 1..n, each row starting a new 64-bit word; bit (i, j)
// is set when the length above (i - 1, j) is at least the one to the left (i, j - 1).
class DecisionBits {
 public:
  DecisionBits(std::size_t rows, std::size_t columns)
      : words_per_row_((columns + 63) / 64), words_(new std::uint64_t[rows * words_per_row_]) {}

  std::uint64_t* row(std::size_t i) { return words_.get() + (i - 1) * words_per_row_; }
  bool removes(std::size_t i, std::size_t j) const {
    const std::size_t column = j - 1;
    return (words_[(i - 1) * words_per_row_ + column / 64] >> (column % 64)) & 1U;
  }

 private:
  std::size_t words_per_row_;
  std::unique_ptr<std::uint64_t[]> words_;
};

DecisionBits fill_decisions(const std::vector<std::uint32_t>& a,
                            const std::vector<std::uint32_t>& b) {
  const std::size_t m = a.size();
  const std::size_t n = b.size();
  DecisionBits bits(m, n);
  std::vector<std::uint32_t> previous(n + 1, 0);
  std::vector<std::uint32_t> current(n + 1, 0);
  for (std::size_t i = 1; i <= m; ++i) {
    const std::uint32_t line = a[i - 1];
    std::uint64_t* out = bits.row(i);
    std::uint64_t word = 0;
    for (std::size_t j = 1; j <= n; ++j) {
      const std::uint32_t above = previous[j];
      const std::uint32_t left = current[j - 1];
      const bool removes = above >= left;
      if (line == b[j - 1]) {
        current[j] = previous[j - 1] + 1;
      } else {
        current[j] = removes ? above : left;
        word |= static_cast<std::uint64_t>(removes) << ((j - 1) % 64);
      }
      if ((j - 1) % 64 == 63 || j == n) {
        out[(j - 1) / 64] = word;
        word = 0;
      }
    }
    std::swap(previous, current);
  }
  return bits;
}

// Appends the walk back over the lines, from their end, one kind per entry.
void walk_back(std::span<const TextLine> old_lines, std::span<const TextLine> new_lines,
               std::vector<DiffLineKind>& steps) {
  std::size_t i = old_lines.size();
  std::size_t j = new_lines.size();
  if (i > 0 && j > 0) {
    LineIds ids(i + j);
    std::vector<std::uint32_t> a(i);
    std::vector<std::uint32_t> b(j);
    for (std::size_t k = 0; k < i; ++k) a[k] = ids.id_of(old_lines[k].text);
    for (std::size_t k = 0; k < j; ++k) b[k] = ids.id_of(new_lines[k].text);
    const DecisionBits bits = fill_decisions(a, b);
    while (i > 0 && j > 0) {
      if (a[i - 1] == b[j - 1]) {
        steps.push_back(DiffLineKind::Unchanged);
        --i;
        --j;
      } else if (bits.removes(i, j)) {
        steps.push_back(DiffLineKind::Removed);
        --i;
      } else {
        steps.push_back(DiffLineKind::Added);
        --j;
      }
    }
  }
  steps.insert(steps.end(), i, DiffLineKind::Removed);
  steps.insert(steps.end(), j, DiffLineKind::Added);
}

}  // namespace

std::vector<DiffLine> line_diff(std::string_view old_text, std::string_view new_text) {
  const std::vector<TextLine> old_lines = split_text_lines(old_text);
  const std::vector<TextLine> new_lines = split_text_lines(new_text);
  std::size_t suffix = 0;
  while (suffix < old_lines.size() && suffix < new_lines.size() &&
         old_lines[old_lines.size() - 1 - suffix].text ==
             new_lines[new_lines.size() - 1 - suffix].text) {
    ++suffix;
  }
  std::vector<DiffLineKind> steps;
  steps.reserve(old_lines.size() + new_lines.size() - suffix);
  steps.assign(suffix, DiffLineKind::Unchanged);
  walk_back(std::span(old_lines).first(old_lines.size() - suffix),
            std::span(new_lines).first(new_lines.size() - suffix), steps);

  std::vector<DiffLine> lines;
  lines.reserve(steps.size());
  std::uint32_t old_at = 0;
  std::uint32_t new_at = 0;
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    DiffLine& line = lines.emplace_back();
    line.kind = *step;
    if (*step != DiffLineKind::Added) {
      line.text = old_lines[old_at].text;
      line.old_line = ++old_at;
    }
    if (*step != DiffLineKind::Removed) {
      if (*step == DiffLineKind::Added) line.text = new_lines[new_at].text;
      line.new_line = ++new_at;
    }
  }
  return lines;
}

std::vector<DiffHunk> build_hunks(const std::vector<DiffLine>& lines) {
  std::vector<DiffHunk> hunks;
  std::size_t at = 0;
  while (at < lines.size()) {
    if (lines[at].kind == DiffLineKind::Unchanged) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    while (at < lines.size() && lines[at].kind != DiffLineKind::Unchanged) ++at;
    hunks.push_back(DiffHunk{hunks.size(), start, at});
  }
  return hunks;
}

}  // namespace vy::app
