// The line diff: a longest common subsequence of the two line lists, walked back from the end of
// both texts, a tie taking the old line as removed.
//
// The walk only reads the table of common-subsequence lengths L where it passes, so most of the
// table is never built:
// - Equal lines at the end of both texts are taken as unchanged before any cell is read, and no
//   cell of the rest depends on them.
// - With p equal lines at the start, L(i, j) = p + L'(i - p, j - p) for i, j >= p (a common prefix
//   is part of some longest common subsequence), L' being the table of the lines between; so the
//   walk through those lines is their own walk. Where that walk leaves them on the side of the
//   prefix, the cells left have min(i, j) <= p and L(i, j) = min(i, j): the walk takes equal lines
//   as unchanged and otherwise adds a new line while j > i and removes an old one while j < i.
//   (So the prefix is not simply unchanged: old [a] against new [a, a] adds the first a.)
// - The lines between are walked from the fewest edits that reach each cell when the texts differ
//   in few lines, else over the table's rows held as bits.

#include "app/proposal_diff/line_diff.h"

#include <algorithm>
#include <limits>
#include <span>

#include "app/proposal_diff/bit_rows_walk.h"
#include "app/proposal_diff/few_edits_walk.h"
#include "app/proposal_diff/line_ids.h"
#include "app/proposal_diff/text_lines.h"

namespace vy::app {
namespace {

// Walks back over the lines between a common prefix and a common suffix, both sides not empty.
WalkEnd walk_back_between(std::span<const TextLine> old_lines, std::span<const TextLine> new_lines,
                          std::vector<DiffLineKind>& steps) {
  LineIds ids(old_lines.size() + new_lines.size());
  std::vector<std::uint32_t> a(old_lines.size());
  std::vector<std::uint32_t> b(new_lines.size());
  for (std::size_t k = 0; k < a.size(); ++k) a[k] = ids.id_of(old_lines[k].text);
  for (std::size_t k = 0; k < b.size(); ++k) b[k] = ids.id_of(new_lines[k].text);
  // The bit rows cost about a word operation per 64 cells; the few-edits walk may spend as much
  // before it gives way to them.
  const std::size_t bit_rows_work = a.size() * ((b.size() + 63) / 64) + a.size() + b.size();
  if (auto end = walk_back_few_edits(a, b, 2 * bit_rows_work, steps)) return *end;
  return walk_back_bit_rows(a, b, steps);
}

// The kinds of the diff's lines, from the last line to the first.
std::vector<DiffLineKind> steps_back(std::span<const TextLine> old_lines,
                                     std::span<const TextLine> new_lines) {
  std::vector<DiffLineKind> steps;
  steps.reserve(old_lines.size() + new_lines.size());
  while (!old_lines.empty() && !new_lines.empty() &&
         old_lines.back().text == new_lines.back().text) {
    steps.push_back(DiffLineKind::Unchanged);
    old_lines = old_lines.first(old_lines.size() - 1);
    new_lines = new_lines.first(new_lines.size() - 1);
  }
  std::size_t prefix = 0;
  while (prefix < old_lines.size() && prefix < new_lines.size() &&
         old_lines[prefix].text == new_lines[prefix].text) {
    ++prefix;
  }
  std::size_t i = old_lines.size();
  std::size_t j = new_lines.size();
  if (i > prefix && j > prefix) {
    const WalkEnd end =
        walk_back_between(old_lines.subspan(prefix), new_lines.subspan(prefix), steps);
    i = prefix + end.old_left;
    j = prefix + end.new_left;
  }
  while (i > 0 && j > 0) {
    if (old_lines[i - 1].text == new_lines[j - 1].text) {
      steps.push_back(DiffLineKind::Unchanged);
      --i;
      --j;
    } else if (j > i) {
      steps.push_back(DiffLineKind::Added);
      --j;
    } else {
      steps.push_back(DiffLineKind::Removed);
      --i;
    }
  }
  steps.insert(steps.end(), i, DiffLineKind::Removed);
  steps.insert(steps.end(), j, DiffLineKind::Added);
  return steps;
}

// The first `count` lines of the diff, numbered, each with a copy of its text.
std::vector<DiffLine> numbered_lines(std::string_view old_text, std::string_view new_text,
                                     std::size_t count) {
  const std::vector<TextLine> old_lines = split_text_lines(old_text);
  const std::vector<TextLine> new_lines = split_text_lines(new_text);
  const std::vector<DiffLineKind> steps = steps_back(old_lines, new_lines);
  std::vector<DiffLine> lines;
  lines.reserve(std::min(count, steps.size()));
  std::uint32_t old_at = 0;
  std::uint32_t new_at = 0;
  for (auto step = steps.rbegin(); step != steps.rend() && lines.size() < count; ++step) {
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

}  // namespace

std::vector<DiffLine> line_diff(std::string_view old_text, std::string_view new_text) {
  return numbered_lines(old_text, new_text, std::numeric_limits<std::size_t>::max());
}

std::vector<DiffLine> line_diff_head(std::string_view old_text, std::string_view new_text,
                                     std::size_t count) {
  return numbered_lines(old_text, new_text, count);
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
