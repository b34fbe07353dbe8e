#pragma once
// What the review regions share: the active file's hunks as the regions see them this frame, and
// the hover-hint listener of review elements.

#include <string>
#include <vector>

#include "app/components/editor/active_file_review.h"
#include "app/components/editor/review_values.h"
#include "ui/ui.h"

namespace vy::app {

class EditorView;

// The review file's hunks with their decisions, collapse and the active mark of the view.
std::vector<HunkFacts> review_hunk_facts(const EditorView& view, const ActiveFileReview& review);

// Shows the hint at the pointer on every move and stops there, so the hiding listeners of the
// regions around never undo it.
ui::Listener<ui::MouseMoveEvent> review_hint_listener(std::string hint,
                                                      ui::Context<EditorView>& cx);

}  // namespace vy::app
