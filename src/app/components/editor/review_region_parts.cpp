/*
 * Gathers the view's collapse and active-hunk state for the file under review, and builds the
 * listener that feeds hover hints back to the view.
 */
#include "app/components/editor/review_region_parts.h"

#include <utility>

#include "app/components/editor/editor_view.h"

namespace vy::app {

using namespace ui;

std::vector<HunkFacts> review_hunk_facts(const EditorView& view, const ActiveFileReview& review) {
  const auto collapsed = view.collapsed_hunks.find(review.file.path);
  std::optional<std::uint64_t> active;
  // An active hunk belonging to another file is left out, since its index could match a hunk here.
  if (view.active_hunk && view.active_hunk->path == review.file.path) {
    active = view.active_hunk->index;
  }
  return hunk_facts(review.file, review.diff_lines(), review.hunks(),
                    collapsed == view.collapsed_hunks.end() ? nullptr : &collapsed->second, active);
}

// Holds the view weakly, so the listener does not keep it alive; the hint text is its own copy.
Listener<MouseMoveEvent> review_hint_listener(std::string hint, Context<EditorView>& cx) {
  return [weak = cx.weak_entity(), hint = std::move(hint)](const MouseMoveEvent& e, Window& w,
                                                           App& app) {
    w.stop_propagation();
    weak.update(app, [&](EditorView& v, Context<EditorView>& vcx) {
      v.show_hover_hint(hint, e.position.x, e.position.y, vcx);
    });
  };
}

}  // namespace vy::app
