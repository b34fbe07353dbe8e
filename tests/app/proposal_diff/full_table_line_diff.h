/*
 * Computes line diffs by filling a full table of common-subsequence lengths and walking back from
 * its last cell, as a yardstick for faster code. One entry point takes texts, splits them into
 * lines and returns a numbered diff in reading order; the other takes line ids and returns the raw
 * backward steps with the place where they stop. Both use the same recurrence and the same tie
 * rule, so a change to one must be made to the other. Time and memory grow with the product of the
 * line counts, which suits small inputs only.
 */
#pragma once
// The line diff computed the plain way, with the whole (m + 1) x (n + 1) table of
// common-subsequence lengths: the reference the line diff must agree with, entry for entry.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/proposal_diff/line_diff.h"
#include "app/proposal_diff/walk_end.h"

namespace vy::app::reference {

// Returns views into text, which must outlive them. A final LF opens no further line: "a\n" gives
// one line, "\n\n" two empty ones and "" none. A CR is dropped only right before an LF, so "b\r"
// at the very end keeps it.
inline std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = lf + 1;
  }
  return lines;
}

inline std::vector<DiffLine> full_table_line_diff(std::string_view old_text,
                                                  std::string_view new_text) {
  const std::vector<std::string_view> a = split_lines(old_text);
  const std::vector<std::string_view> b = split_lines(new_text);
  const std::size_t m = a.size();
  const std::size_t n = b.size();
  std::vector<DiffLine> list;
  std::size_t i = m;
  std::size_t j = n;
  if (m > 0 && n > 0) {
    std::vector<std::uint32_t> table((m + 1) * (n + 1), 0);
    // Row 0 and column 0 stand for an empty prefix and keep their initial 0, so the recurrence
    // needs no edge cases.
    auto t = [&](std::size_t r, std::size_t c) -> std::uint32_t& { return table[r * (n + 1) + c]; };
    for (std::size_t r = 0; r < m; ++r) {
      for (std::size_t c = 0; c < n; ++c) {
        t(r + 1, c + 1) = a[r] == b[c] ? t(r, c) + 1 : std::max(t(r + 1, c), t(r, c + 1));
      }
    }
    while (i > 0 && j > 0) {
      if (a[i - 1] == b[j - 1]) {
        list.push_back({{}, {}, std::string(a[i - 1]), DiffLineKind::Unchanged});
        --i;
        --j;
      } else if (t(i - 1, j) >= t(i, j - 1)) {
        // Ties come here too. As the walk runs backwards, a removal taken first ends up after the
        // addition: "a" against "b" gives Added b, then Removed a.
        list.push_back({{}, {}, std::string(a[i - 1]), DiffLineKind::Removed});
        --i;
      } else {
        list.push_back({{}, {}, std::string(b[j - 1]), DiffLineKind::Added});
        --j;
      }
    }
  }
  // At most one of these loops runs, since the walk ends only when a side is used up, and an empty
  // side skips it.
  for (; i > 0; --i) list.push_back({{}, {}, std::string(a[i - 1]), DiffLineKind::Removed});
  for (; j > 0; --j) list.push_back({{}, {}, std::string(b[j - 1]), DiffLineKind::Added});
  std::reverse(list.begin(), list.end());
  std::uint32_t old_counter = 1;
  std::uint32_t new_counter = 1;
  for (DiffLine& line : list) {
    // An unchanged line advances both counters; an added line gets no old number and a removed
    // line no new one.
    if (line.kind != DiffLineKind::Added) line.old_line = old_counter++;
    if (line.kind != DiffLineKind::Removed) line.new_line = new_counter++;
  }
  return list;
}

// The walk back over line ids with the whole table, while both sides have lines left: the steps
// (the last line first) and where it stopped.
struct FullTableWalk {
  std::vector<DiffLineKind> steps;
  WalkEnd end;
};

inline FullTableWalk full_table_walk(const std::vector<std::uint32_t>& a,
                                     const std::vector<std::uint32_t>& b) {
  const std::size_t m = a.size();
  const std::size_t n = b.size();
  std::vector<std::uint32_t> table((m + 1) * (n + 1), 0);
  auto t = [&](std::size_t r, std::size_t c) -> std::uint32_t& { return table[r * (n + 1) + c]; };
  for (std::size_t r = 0; r < m; ++r) {
    for (std::size_t c = 0; c < n; ++c) {
      t(r + 1, c + 1) = a[r] == b[c] ? t(r, c) + 1 : std::max(t(r + 1, c), t(r, c + 1));
    }
  }
  FullTableWalk walk;
  std::size_t i = m;
  std::size_t j = n;
  while (i > 0 && j > 0) {
    if (a[i - 1] == b[j - 1]) {
      walk.steps.push_back(DiffLineKind::Unchanged);
      --i;
      --j;
    } else if (t(i - 1, j) >= t(i, j - 1)) {
      walk.steps.push_back(DiffLineKind::Removed);
      --i;
    } else {
      walk.steps.push_back(DiffLineKind::Added);
      --j;
    }
  }
  // Lines left on one side get no steps; the caller learns of them from end. If a side is empty
  // from the start, steps is empty and end is {m, n}.
  walk.end = {i, j};
  return walk;
}

}  // namespace vy::app::reference
