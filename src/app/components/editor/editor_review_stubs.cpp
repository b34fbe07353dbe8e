// Stand-ins for the review regions and operations until they are built: the panel and rows draw
// nothing, the operations change nothing.

#include "app/components/editor/editor_review_regions.h"
#include "app/components/editor/editor_view.h"

namespace vy::app {

using namespace ui;

// An empty div is still a valid element, so a caller can place the result among its children
// without testing for a missing panel. The parameters are unnamed because none of them is read.
AnyElement editor_review_panel(EditorView&, const EditorFrame&, Context<EditorView>&) {
  return div();
}

AnyElement editor_review_rows(EditorView&, const EditorFrame&, Context<EditorView>&) {
  return div();
}

// Hands back the div it was given, so a caller can keep chaining on the result; no handler is
// attached to it here.
Div with_review_actions(Div root, Context<EditorView>&) {
  return root;
}

// Registers no key with the App and returns a default-constructed Status.
vy::Status register_review_hunk_keys(App&) {
  return {};
}

// These bodies touch neither active_hunk nor collapsed_hunks and never call cx.notify, so calling
// one changes no view state and asks for no redraw.
void EditorView::move_active_hunk(int, Context<EditorView>&) {}
void EditorView::jump_to_next_pending_hunk(Context<EditorView>&) {}
void EditorView::set_hunk_decision(const std::string&, std::uint64_t, bool, Context<EditorView>&) {}
void EditorView::accept_active_hunk(Context<EditorView>&) {}
void EditorView::reject_active_hunk(Context<EditorView>&) {}
void EditorView::click_accept_hunk(Context<EditorView>&) {}
void EditorView::click_reject_hunk(Context<EditorView>&) {}
void EditorView::toggle_hunk_collapse(Context<EditorView>&) {}
void EditorView::select_hunk(const std::string&, std::uint64_t, Context<EditorView>&) {}
void EditorView::select_optional_hunk(const std::string&, std::optional<std::uint64_t>,
                                      Context<EditorView>&) {}
void EditorView::accept_all_hunks_of_file(Context<EditorView>&) {}
void EditorView::reject_all_hunks_of_file(Context<EditorView>&) {}
void EditorView::reset_hunk_decisions_of_file(Context<EditorView>&) {}
void EditorView::open_review_file(const std::string&, Context<EditorView>&) {}
void EditorView::apply_proposal_from_editor(Context<EditorView>&) {}
void EditorView::apply_proposal_with_autofix_from_editor(Context<EditorView>&) {}
void EditorView::discard_proposal_from_editor(Context<EditorView>&) {}
// The event is not consumed and focus_handle is not focused here.
void EditorView::on_panel_press(const MouseDownEvent&, Window&, Context<EditorView>&) {}

}  // namespace vy::app
