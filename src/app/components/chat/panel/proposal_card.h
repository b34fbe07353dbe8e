#pragma once
// The proposal card: the summary of the change under review, a row per file with its review
// progress, the state of an apply, and the four final actions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/components/chat/panel/panel_actions.h"
#include "app/components/chat/panel/panel_colors.h"
#include "app/proposal_diff/line_diff_cache.h"
#include "app/state/proposal.h"
#include "ui/div.h"

namespace vy::app {

// Hunk counts of proposal files, so a frame does not even hash a large file pair again: keyed by
// the path and a cheap identity of both texts; a miss asks `diffs`. None while the file's diff is
// being computed: asked again once the lookup's generation moves.
class HunkCountMemo {
 public:
  std::optional<std::size_t> hunk_count(const ProposalFile& file, const DiffLookup& diffs);
  std::size_t diff_requests() const { return requests_; }

 private:
  struct Entry {
    std::uint64_t original = 0, proposed = 0;
    std::optional<std::size_t> count;
    std::uint64_t generation = 0;  // the lookup's when the count was asked for
  };
  std::unordered_map<std::string, Entry> entries_;
  std::size_t requests_ = 0;
};

struct CardFileRow {
  std::string path;
  std::string name;
  FileEditOperation operation = FileEditOperation::Update;
  bool selected = false;
  std::size_t pending = 0;  // hunks without a decision; 0 reads "ready"
  bool comparing = false;   // its diff is not ready: no counts yet
};

struct ProposalCardData {
  std::string summary;
  std::size_t created = 0, modified = 0, deleted = 0;
  std::vector<CardFileRow> files;
  std::string selected_line;
  std::string status;
  bool applying = false;
};

// The path's text after its last separator ("\" counts as "/").
std::string proposal_file_display_name(std::string_view path);

// Nothing when the card does not show (no files, not applying, no outcome).
std::optional<ProposalCardData> proposal_card_data(const Proposal& proposal, HunkCountMemo& memo,
                                                   const DiffLookup& diffs, bool russian);

ui::Div proposal_card(const ProposalCardData& data, const PanelColors& c, bool russian,
                      const PanelActions& actions);

}  // namespace vy::app
