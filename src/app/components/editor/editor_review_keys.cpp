// The review keys: their registration and the panel root's handlers.

#include "app/components/editor/editor_review_keys.h"

#include <string>

#include "app/components/editor/editor_review_regions.h"
#include "app/components/editor/editor_view.h"

namespace vy::app {

using namespace ui;
using namespace vy_editor_review;

namespace {

// The proposal has at least one file; otherwise a key does nothing and requests no redraw.
bool proposal_has_files(const EditorView& view) {
  return !view.state->review.read()->files.empty();
}

// Takes the root by value and gives it back, so calls chain by moving it in and assigning the
// result. The listener drops the action value and the window, as these actions carry no data, and
// keeps its own copy of run.
template <class A, class F>
Div handle(Div root, Context<EditorView>& cx, F run) {
  return std::move(root).on_action<A>(cx.listener<A>(
      [run](EditorView& self, const A&, Window&, Context<EditorView>& ecx) { run(self, ecx); }));
}

}  // namespace

Div with_review_actions(Div root, Context<EditorView>& cx) {
  // Wraps an operation in the guard. The operation is captured by value because the returned
  // handler is called long after this function has ended, and the file check runs at each key
  // press, not at registration.
  auto when_proposed = [](auto operation) {
    return [operation](EditorView& self, Context<EditorView>& cx) {
      if (!proposal_has_files(self)) return;
      operation(self, cx);
      cx.notify();
    };
  };
  root = handle<PrevReviewHunk>(std::move(root), cx, when_proposed([](EditorView& v, auto& c) {
                                  v.move_active_hunk(-1, c);
                                }));
  root = handle<NextReviewHunk>(
      std::move(root), cx, when_proposed([](EditorView& v, auto& c) { v.move_active_hunk(1, c); }));
  root = handle<NextPendingReviewHunk>(
      std::move(root), cx,
      when_proposed([](EditorView& v, auto& c) { v.jump_to_next_pending_hunk(c); }));
  // Accept and reject are passed without when_proposed, so neither the file check nor the notify
  // above applies to them; the view's methods are called on every press.
  root = handle<AcceptReviewHunk>(std::move(root), cx,
                                  [](EditorView& v, auto& c) { v.accept_active_hunk(c); });
  root = handle<RejectReviewHunk>(std::move(root), cx,
                                  [](EditorView& v, auto& c) { v.reject_active_hunk(c); });
  root = handle<ToggleReviewHunkCollapse>(
      std::move(root), cx,
      when_proposed([](EditorView& v, auto& c) { v.toggle_hunk_collapse(c); }));
  return root;
}

vy::Status register_review_hunk_keys(App& app) {
  vy::Status registered =
      app.register_actions<PrevReviewHunk, NextReviewHunk, NextPendingReviewHunk, AcceptReviewHunk,
                           RejectReviewHunk, ToggleReviewHunkCollapse>();
  // A failed registration is returned at once, so no key is bound to an action that the app did
  // not register.
  if (!registered) return registered;
  // Each binding takes its name from the action struct itself, so renaming an action there cannot
  // leave a key pointing at the old name.
  return app.bind_keys({
      {"alt-k", std::string(PrevReviewHunk::action_name), ""},
      {"alt-j", std::string(NextReviewHunk::action_name), ""},
      {"alt-n", std::string(NextPendingReviewHunk::action_name), ""},
      {"alt-a", std::string(AcceptReviewHunk::action_name), ""},
      {"alt-d", std::string(RejectReviewHunk::action_name), ""},
      {"alt-c", std::string(ToggleReviewHunkCollapse::action_name), ""},
  });
}

}  // namespace vy::app
