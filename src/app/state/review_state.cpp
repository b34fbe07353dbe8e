// The proposal review state.

#include "app/state/review_state.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/state/app_state.h"

namespace vy::app {
namespace {

// Indices of the set that name a hunk of a file with `hunk_count` hunks.
std::size_t live_indices(const std::set<std::uint64_t>& indices, std::size_t hunk_count) {
  // The set is ordered, so the entries before the first index not below `hunk_count` are the live
  // ones: {0, 2, 7} with 3 hunks stops at 7 and gives 2.
  return static_cast<std::size_t>(
      std::distance(indices.begin(), indices.lower_bound(static_cast<std::uint64_t>(hunk_count))));
}

std::set<std::uint64_t> all_indices(std::size_t hunk_count) {
  std::set<std::uint64_t> indices;
  // Indices arrive in ascending order, so the end hint is right each time and no insert has to
  // search the tree.
  for (std::size_t i = 0; i < hunk_count; ++i) indices.insert(indices.end(), i);
  return indices;
}

// The pointer leads into `proposal.files`: use it only under the lock that guards the proposal,
// and not after the vector has changed.
ProposalFile* find_file(Proposal& proposal, std::string_view path) {
  auto it = std::find_if(proposal.files.begin(), proposal.files.end(),
                         [&](const ProposalFile& file) { return file.path == path; });
  return it == proposal.files.end() ? nullptr : &*it;
}

void close_review(AppState& state, std::string_view text) {
  {
    auto review = state.review.write();
    review->files.clear();
    review->selected_file.reset();
    review->applying = false;
    review->apply_status = std::string(text);
    review->outcome = std::string(text);
  }
  // No file is left to draw: the diffs of the closed proposal go with it.
  state.review_diffs.keep_only([](std::string_view, std::string_view) { return false; });
}

// Applies `change` to the selected file, if it is still part of the proposal.
template <typename Change>
void change_selected_file(AppState& state, Change change) {
  // The path is copied out and the read lock ends with this statement, before the write lock below
  // is taken on the same member.
  const std::optional<std::string> selected = state.review.read()->selected_file;
  if (!selected) return;
  {
    auto review = state.review.write();
    ProposalFile* file = find_file(*review, *selected);
    // Between the two locks another thread may have replaced or closed the proposal, so the path
    // is looked up again and may name no file.
    if (file == nullptr) return;
    change(*file);
  }
  // The proposal card in the assistant panel shows the same counts.
  raise_ui_revision(state);
}

}  // namespace

std::vector<DiffHunk> review_hunks(const ProposalFile& file, const LineDiffFn& diff) {
  return build_hunks(diff(file.original, file.proposed));
}

std::size_t review_hunk_count(const ProposalFile& file, const LineDiffFn& diff) {
  return review_hunks(file, diff).size();
}

std::size_t review_included_hunk_count(const ProposalFile& file, const LineDiffFn& diff) {
  const std::size_t count = review_hunk_count(file, diff);
  // Cannot wrap below zero, since the live indices are distinct and all under `count`. With 3
  // hunks and rejected {1, 5}, only 1 is live, so 2 are included.
  return count - live_indices(file.rejected_hunks, count);
}

std::size_t review_pending_hunk_count(const ProposalFile& file, const LineDiffFn& diff) {
  const std::size_t count = review_hunk_count(file, diff);
  // `reviewed_hunks` holds accepted and rejected hunks alike, so what remains has no decision yet.
  return count - live_indices(file.reviewed_hunks, count);
}

bool review_hunk_is_rejected(const ProposalFile& file, std::uint64_t hunk_index) {
  return file.rejected_hunks.contains(hunk_index);
}

bool review_hunk_is_decided(const ProposalFile& file, std::uint64_t hunk_index) {
  return file.reviewed_hunks.contains(hunk_index);
}

void set_review_proposal(AppState& state, std::string request, std::string summary,
                         std::vector<ProposalFile> files) {
  Proposal proposal;
  proposal.request = std::move(request);
  proposal.summary = std::move(summary);
  // The path is copied before `files` is moved from on the next line.
  if (!files.empty()) proposal.selected_file = files.front().path;
  proposal.files = std::move(files);
  *state.review.write() = std::move(proposal);
  // active_file before review: the editor's file wins when it is part of the proposal.
  auto active = state.active_file.read();
  // The write lock of the assignment above has ended by now; select_review_file takes its own. A
  // path outside the proposal leaves the first file selected.
  if (*active) select_review_file(state, **active);
}

void clear_review_proposal(AppState& state, std::string_view text) {
  close_review(state, text);
}

void discard_review_proposal(AppState& state, std::string_view text) {
  close_review(state, text);
}

void cancel_proposal_apply(AppState& state, std::string_view text) {
  auto review = state.review.write();
  // Without an apply in progress, the status and outcome already recorded must not be overwritten.
  if (!review->applying) return;
  review->applying = false;
  review->apply_status = std::string(text);
  review->outcome = std::string(text);
}

void select_review_file(AppState& state, std::string_view path) {
  auto review = state.review.write();
  if (ProposalFile* file = find_file(*review, path)) review->selected_file = file->path;
}

void set_review_hunk_decision(AppState& state, std::string_view path, std::uint64_t hunk_index,
                              bool rejected, const LineDiffFn& diff) {
  auto review = state.review.write();
  ProposalFile* file = find_file(*review, path);
  // The file is tested first because counting hunks dereferences it. The diff runs under the write
  // lock, so the texts checked are those the decision is stored for.
  if (file == nullptr || hunk_index >= review_hunk_count(*file, diff)) return;
  // Recorded for both answers; `rejected_hunks` alone tells them apart. As these are sets,
  // repeating or reversing a decision leaves no duplicates.
  file->reviewed_hunks.insert(hunk_index);
  if (rejected) {
    file->rejected_hunks.insert(hunk_index);
  } else {
    file->rejected_hunks.erase(hunk_index);
  }
  raise_ui_revision(state);
}

void accept_all_review_hunks(AppState& state, const LineDiffFn& diff) {
  change_selected_file(state, [&](ProposalFile& file) {
    file.rejected_hunks.clear();
    // Accepted means reviewed and not rejected: a file with 2 hunks ends with rejected {} and
    // reviewed {0, 1}, so 2 are included and none pending.
    file.reviewed_hunks = all_indices(review_hunk_count(file, diff));
  });
}

void reject_all_review_hunks(AppState& state, const LineDiffFn& diff) {
  change_selected_file(state, [&](ProposalFile& file) {
    file.rejected_hunks = all_indices(review_hunk_count(file, diff));
    // A rejected hunk is also a decided one, so both sets match: 3 hunks give {0, 1, 2} twice,
    // with none included and none pending.
    file.reviewed_hunks = file.rejected_hunks;
  });
}

// With both sets empty each hunk is pending again, yet still counts as included, because only a
// rejection excludes one.
void reset_review_decisions(AppState& state) {
  change_selected_file(state, [](ProposalFile& file) {
    file.rejected_hunks.clear();
    file.reviewed_hunks.clear();
  });
}

}  // namespace vy::app
