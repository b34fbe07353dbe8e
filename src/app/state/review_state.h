#pragma once
// The review of a change proposal (member `review`): installing and closing it, the file under
// review, and per-hunk accept / reject decisions. Decisions are only recorded here; they take
// effect when the proposal is applied. Nothing here sets a status text or raises a revision
// counter.
//
// Hunks come from the line diff of each file's original against its proposed text. The functions
// that need them take the diff as a parameter (the proposal line diff by default), so they can be
// driven by any diff that follows the same contract.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/proposal_diff/line_diff.h"
#include "app/state/proposal.h"

namespace vy::app {

struct AppState;

// The line diff of (old text, new text), as line_diff gives it.
using LineDiffFn = std::function<std::vector<DiffLine>(std::string_view, std::string_view)>;

// Hunks of the file's original against its proposed text: the maximal runs of lines that are not
// Unchanged, indexed from 0 in file order.
std::vector<DiffHunk> review_hunks(const ProposalFile& file, const LineDiffFn& diff = line_diff);
std::size_t review_hunk_count(const ProposalFile& file, const LineDiffFn& diff = line_diff);
// Hunks that will take their proposed lines: those not rejected. Indices in the sets that name no
// hunk of the file (stale ones) count for nothing.
std::size_t review_included_hunk_count(const ProposalFile& file,
                                       const LineDiffFn& diff = line_diff);
// Hunks without a decision.
std::size_t review_pending_hunk_count(const ProposalFile& file, const LineDiffFn& diff = line_diff);
bool review_hunk_is_rejected(const ProposalFile& file, std::uint64_t hunk_index);
bool review_hunk_is_decided(const ProposalFile& file, std::uint64_t hunk_index);

// Installs a new proposal (decision sets as given, outcome cleared, further list emptied) and
// selects the active editor file when it belongs to it, else the first file.
void set_review_proposal(AppState& state, std::string request, std::string summary,
                         std::vector<ProposalFile> files);
// Both end the review with a closing text: files emptied, nothing selected, not applying;
// request and summary stay.
void clear_review_proposal(AppState& state, std::string_view text);
void discard_review_proposal(AppState& state, std::string_view text);
// Ends an apply in progress with the text as its status and outcome; no apply, no change.
void cancel_proposal_apply(AppState& state, std::string_view text);

// Selects the proposal's file with exactly this path; any other path keeps the selection.
void select_review_file(AppState& state, std::string_view path);

// Records accept (rejected false) or reject for one hunk of the file with this path. An index that
// is not a hunk of that file, or a path of no file, changes nothing.
void set_review_hunk_decision(AppState& state, std::string_view path, std::uint64_t hunk_index,
                              bool rejected, const LineDiffFn& diff = line_diff);

// On the selected file: every hunk accepted, every hunk rejected, or every decision undone.
void accept_all_review_hunks(AppState& state, const LineDiffFn& diff = line_diff);
void reject_all_review_hunks(AppState& state, const LineDiffFn& diff = line_diff);
void reset_review_decisions(AppState& state);

}  // namespace vy::app
