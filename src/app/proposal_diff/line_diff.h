#pragma once
// The line diff of a proposal's file texts and the hunks cut from it: the units a reviewer accepts
// or rejects. Pure functions; every reader of hunk indices (review state, editor review mode, apply
// step) cuts hunks by the same rules, so an index means the same hunk everywhere.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vy::app {

enum class DiffLineKind : std::uint8_t { Unchanged = 0, Added = 1, Removed = 2 };

struct DiffLine {
  std::optional<std::uint32_t> old_line;  // 1-based; absent for Added lines
  std::optional<std::uint32_t> new_line;  // 1-based; absent for Removed lines
  std::string text;                       // without its line terminator
  DiffLineKind kind = DiffLineKind::Unchanged;
  friend bool operator==(const DiffLine&, const DiffLine&) = default;
};

// A maximal run of changed lines: lines [start, end) of the diff, the index-th in file order.
struct DiffHunk {
  std::size_t index = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const DiffHunk&, const DiffHunk&) = default;
};

// The diff of the old text against the new one, split at LF (a CR before it dropped), in file
// order; inside a run of changes every Added line comes before every Removed line.
std::vector<DiffLine> line_diff(std::string_view old_text, std::string_view new_text);

// The first `count` lines of line_diff(old_text, new_text), for a reader that shows no more: only
// they are copied.
std::vector<DiffLine> line_diff_head(std::string_view old_text, std::string_view new_text,
                                     std::size_t count);

// The hunks of a diff, in file order.
std::vector<DiffHunk> build_hunks(const std::vector<DiffLine>& lines);

// The file text after rejecting the hunks whose indices are in `rejected` and accepting all others.
std::string apply_hunk_decisions(std::string_view prior, std::string_view proposed,
                                 const std::set<std::uint64_t>& rejected);
// The same from the diff of the two texts made already: `lines` and `hunks` are those of
// line_diff(prior, proposed).
std::string apply_hunk_decisions(std::string_view prior, std::string_view proposed,
                                 const std::set<std::uint64_t>& rejected,
                                 const std::vector<DiffLine>& lines,
                                 const std::vector<DiffHunk>& hunks);

}  // namespace vy::app
