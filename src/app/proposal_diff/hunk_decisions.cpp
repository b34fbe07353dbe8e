// The file text rebuilt from hunk decisions.
//
// Every kept line keeps the terminator it had in the text it comes from: unchanged lines and the
// lines of rejected hunks the prior text's, the lines of accepted hunks the proposed text's. So a
// CR LF file stays CR LF and a trailing blank line survives. A line that ended its text without a
// terminator and is no longer last takes the other text's terminator for that line.

#include <iterator>
#include <string_view>

#include "app/proposal_diff/line_diff.h"
#include "app/proposal_diff/text_lines.h"

namespace vy::app {
namespace {

struct KeptLine {
  std::string_view text;
  std::string_view ending;
  std::string_view other_ending;  // the same line's terminator in the other text, if it has one
};

std::vector<KeptLine> kept_lines(const std::vector<DiffLine>& lines,
                                 const std::vector<DiffHunk>& hunks,
                                 const std::set<std::uint64_t>& rejected,
                                 const std::vector<TextLine>& prior_lines,
                                 const std::vector<TextLine>& proposed_lines) {
  std::vector<KeptLine> kept;
  kept.reserve(lines.size());
  auto hunk = hunks.begin();
  for (std::size_t at = 0; at < lines.size();) {
    if (hunk != hunks.end() && at == hunk->start) {
      const bool reject = rejected.contains(hunk->index);
      const DiffLineKind taken = reject ? DiffLineKind::Removed : DiffLineKind::Added;
      for (std::size_t k = hunk->start; k < hunk->end; ++k) {
        const DiffLine& line = lines[k];
        if (line.kind != taken) continue;
        const TextLine& source =
            reject ? prior_lines[*line.old_line - 1] : proposed_lines[*line.new_line - 1];
        kept.push_back({line.text, source.ending, {}});
      }
      at = hunk->end;
      ++hunk;
      continue;
    }
    const DiffLine& line = lines[at++];
    kept.push_back({line.text, prior_lines[*line.old_line - 1].ending,
                    proposed_lines[*line.new_line - 1].ending});
  }
  return kept;
}

}  // namespace

std::string apply_hunk_decisions(std::string_view prior, std::string_view proposed,
                                 const std::set<std::uint64_t>& rejected) {
  const std::vector<DiffLine> lines = line_diff(prior, proposed);
  return apply_hunk_decisions(prior, proposed, rejected, lines, build_hunks(lines));
}

std::string apply_hunk_decisions(std::string_view prior, std::string_view proposed,
                                 const std::set<std::uint64_t>& rejected,
                                 const std::vector<DiffLine>& lines,
                                 const std::vector<DiffHunk>& hunks) {
  // Indices that name no hunk of this file change nothing.
  const auto live_rejected =
      static_cast<std::size_t>(std::distance(rejected.begin(), rejected.lower_bound(hunks.size())));
  if (live_rejected == 0) return std::string(proposed);
  if (live_rejected == hunks.size()) return std::string(prior);

  const std::vector<KeptLine> kept =
      kept_lines(lines, hunks, rejected, split_text_lines(prior), split_text_lines(proposed));
  std::size_t size = 0;
  for (const KeptLine& line : kept) size += line.text.size() + 2;
  std::string text;
  text.reserve(size);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    text += kept[k].text;
    std::string_view ending = kept[k].ending;
    if (ending.empty() && k + 1 < kept.size()) {
      ending = kept[k].other_ending.empty() ? std::string_view("\n") : kept[k].other_ending;
    }
    text += ending;
  }
  return text;
}

}  // namespace vy::app
