#pragma once
// The review regions the editor's layout places: the review panel (summary, files, whole-file
// decisions, totals, hunk overview, active-hunk bar, status and apply row) below the action bar,
// the rows column of the code area in review mode, and the six review actions of the panel root.

#include "app/components/editor/editor_frame.h"
#include "core/support/result.h"
#include "ui/ui.h"

namespace vy::app {

class EditorView;

// Empty (an element without style and children) when the frame has no review.
ui::AnyElement editor_review_panel(EditorView& view, const EditorFrame& frame,
                                   ui::Context<EditorView>& cx);

// The code area's content in review mode: file header, hunk headers, collapsed placeholders and
// diff line rows (at most 1,200 diff lines). Called only when the frame has a review.
ui::AnyElement editor_review_rows(EditorView& view, const EditorFrame& frame,
                                  ui::Context<EditorView>& cx);

// The panel root (drawn while a file is active) with the handlers of the six review actions.
ui::Div with_review_actions(ui::Div root, ui::Context<EditorView>& cx);

// Registers the vy_editor_review actions and binds alt-k, alt-j, alt-n, alt-a, alt-d and alt-c
// without a key context; the third key map bound at start.
vy::Status register_review_hunk_keys(ui::App& app);

}  // namespace vy::app
