// The review operations of the editor: moving the active hunk, deciding hunks and whole files,
// collapsing, choosing a review file, and handing the proposal to the assistant panel.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "app/components/editor/active_file_review.h"
#include "app/components/editor/editor_view.h"
#include "app/components/editor/review_navigation.h"
#include "app/components/editor/review_texts.h"
#include "app/proposal_diff/line_diff_cache.h"
#include "app/state/document_ops.h"
#include "app/state/review_diffs.h"
#include "app/state/review_state.h"

namespace vy::app {

using namespace ui;

namespace {

// The review operations take the diffs the views drew, so a decision does not diff the file
// again.
LineDiffFn stored_line_diff(AppState& state) {
  return [&state](std::string_view old_text, std::string_view new_text) {
    return state.review_diffs.diff(old_text, new_text)->lines;
  };
}

// A copy of the proposal file with this path, taken under the review's read lock.
std::optional<ProposalFile> copy_proposal_file(const AppState& state, std::string_view path) {
  auto review = state.review.read();
  const ProposalFile* file = find_proposal_file(*review, path);
  return file ? std::optional<ProposalFile>(*file) : std::nullopt;
}

bool proposal_has_files(const AppState& state) {
  return !state.review.read()->files.empty();
}

// The active file, when it is a file of the proposal, with its hunks.
struct ActiveReviewFile {
  std::string path;
  ProposalFile file;
  std::shared_ptr<const LineDiffResult> diff;
};

// None while its diff is being computed too: no hunk is known to move to yet.
std::optional<ActiveReviewFile> active_review_file(AppState& state) {
  std::optional<std::string> path = *state.active_file.read();
  if (!path) return std::nullopt;
  std::optional<ProposalFile> file = copy_proposal_file(state, *path);
  if (!file) return std::nullopt;
  auto diff = state.review_diffs.find_shared(file->original, file->proposed);
  if (!diff) return std::nullopt;
  return ActiveReviewFile{std::move(*path), std::move(*file), std::move(diff)};
}

// The active hunk's index when it names this file.
std::optional<std::uint64_t> index_in(const std::optional<ReviewHunkRef>& active,
                                      std::string_view path) {
  if (!active || active->path != path) return std::nullopt;
  return active->index;
}

void report_no_assistant(AppState& state) {
  set_status(state, review_text(ReviewText::AssistantUnavailable, ui_locale_is_russian(state)));
}

}  // namespace

void EditorView::move_active_hunk(int step, Context<EditorView>&) {
  std::optional<ActiveReviewFile> active = active_review_file(*state);
  if (!active) return;
  const std::vector<DiffHunk>& hunks = active->diff->hunks;
  if (hunks.empty()) {
    active_hunk.reset();
    return;
  }
  const std::size_t current = current_hunk_position(hunks, index_in(active_hunk, active->path));
  const std::size_t target = moved_hunk_position(hunks.size(), current, step);
  active_hunk = ReviewHunkRef{active->path, hunks[target].index};
}

void EditorView::jump_to_next_pending_hunk(Context<EditorView>&) {
  std::optional<ActiveReviewFile> active = active_review_file(*state);
  if (!active) return;
  const std::vector<DiffHunk>& hunks = active->diff->hunks;
  if (hunks.empty()) {
    active_hunk.reset();
    return;
  }
  const std::size_t current = current_hunk_position(hunks, index_in(active_hunk, active->path));
  if (auto found = next_pending_hunk_position(hunks, active->file.reviewed_hunks, current)) {
    active_hunk = ReviewHunkRef{active->path, hunks[*found].index};
  }
}

void EditorView::set_hunk_decision(const std::string& path, std::uint64_t index, bool reject,
                                   Context<EditorView>&) {
  set_review_hunk_decision(*state, path, index, reject, stored_line_diff(*state));
  std::optional<ProposalFile> file = copy_proposal_file(*state, path);
  if (!file) {
    active_hunk.reset();
    return;
  }
  const std::shared_ptr<const LineDiffResult> diff = review_diff_now(*state, *file);
  const std::vector<DiffHunk>& hunks = diff->hunks;
  if (hunks.empty()) {
    active_hunk.reset();
    return;
  }
  const auto it =
      std::find_if(hunks.begin(), hunks.end(), [&](const DiffHunk& h) { return h.index == index; });
  if (it == hunks.end()) {
    active_hunk = ReviewHunkRef{path, hunks.front().index};
    return;
  }
  const std::size_t next = position_after_decision(hunks, file->reviewed_hunks,
                                                   static_cast<std::size_t>(it - hunks.begin()));
  active_hunk = ReviewHunkRef{path, hunks[next].index};
}

void EditorView::accept_active_hunk(Context<EditorView>& cx) {
  if (!proposal_has_files(*state)) return;
  if (active_hunk) {
    const ReviewHunkRef hunk = *active_hunk;
    set_hunk_decision(hunk.path, hunk.index, false, cx);
  }
  cx.notify();
}

void EditorView::reject_active_hunk(Context<EditorView>& cx) {
  if (!proposal_has_files(*state)) return;
  if (active_hunk) {
    const ReviewHunkRef hunk = *active_hunk;
    set_hunk_decision(hunk.path, hunk.index, true, cx);
  }
  cx.notify();
}

void EditorView::click_accept_hunk(Context<EditorView>& cx) {
  if (!active_hunk) return;
  const ReviewHunkRef hunk = *active_hunk;
  set_hunk_decision(hunk.path, hunk.index, false, cx);
}

void EditorView::click_reject_hunk(Context<EditorView>& cx) {
  if (!active_hunk) return;
  const ReviewHunkRef hunk = *active_hunk;
  set_hunk_decision(hunk.path, hunk.index, true, cx);
}

void EditorView::toggle_hunk_collapse(Context<EditorView>&) {
  if (!active_hunk) return;
  auto it = collapsed_hunks.find(active_hunk->path);
  if (it != collapsed_hunks.end() && it->second.contains(active_hunk->index)) {
    it->second.erase(active_hunk->index);
    if (it->second.empty()) collapsed_hunks.erase(it);
    return;
  }
  collapsed_hunks[active_hunk->path].insert(active_hunk->index);
}

void EditorView::select_hunk(const std::string& path, std::uint64_t index,
                             Context<EditorView>& cx) {
  active_hunk = ReviewHunkRef{path, index};
  cx.notify();
}

void EditorView::select_optional_hunk(const std::string& path, std::optional<std::uint64_t> index,
                                      Context<EditorView>& cx) {
  if (index) select_hunk(path, *index, cx);
}

void EditorView::accept_all_hunks_of_file(Context<EditorView>&) {
  accept_all_review_hunks(*state, stored_line_diff(*state));
}

void EditorView::reject_all_hunks_of_file(Context<EditorView>&) {
  reject_all_review_hunks(*state, stored_line_diff(*state));
}

void EditorView::reset_hunk_decisions_of_file(Context<EditorView>&) {
  reset_review_decisions(*state);
}

void EditorView::open_review_file(const std::string& path, Context<EditorView>& cx) {
  state->review.write()->selected_file = path;
  open_path(state, path);
  cx.notify();
}

void EditorView::apply_proposal_from_editor(Context<EditorView>& cx) {
  if (!chat_view) return report_no_assistant(*state);
  chat_view->apply_proposal(cx.app());
}

void EditorView::apply_proposal_with_autofix_from_editor(Context<EditorView>& cx) {
  if (!chat_view) return report_no_assistant(*state);
  chat_view->apply_proposal_with_auto_heal(cx.app());
}

void EditorView::discard_proposal_from_editor(Context<EditorView>& cx) {
  if (!chat_view) return report_no_assistant(*state);
  chat_view->discard_proposal(cx.app());
}

void EditorView::on_panel_press(const MouseDownEvent&, Window& window, Context<EditorView>& cx) {
  // The inputs take their own focus on the press, before this listener of the panel runs.
  const bool input_focused = code_input.read(cx.app()).focus_handle().is_focused(window) ||
                             rename_input.read(cx.app()).focus_handle().is_focused(window);
  if (input_focused) return;
  // A button or a tab pressed leaves the keys with the code, where the user was typing; only in
  // review mode, where the review rows stand in the code's place, does the panel root take them.
  bool reviewing = false;
  if (const std::optional<std::string> active = *state->active_file.read()) {
    reviewing = find_proposal_file(*state->review.read(), *active) != nullptr;
  }
  if (reviewing) {
    focus_handle.focus(window);
  } else {
    code_input.read(cx.app()).focus_handle().focus(window);
  }
}

}  // namespace vy::app
