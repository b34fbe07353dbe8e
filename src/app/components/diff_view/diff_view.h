#pragma once
// The read-only panel of the active editor file's unsaved edits: the file's text as last loaded or
// saved against its editor buffer, as one column of diff lines ("+" added, "-" removed, " "
// unchanged; no line numbers, no hunk headers), at most the first 400 of them. It has no actions,
// key bindings or focus; it only draws.
//
//   ui::Entity<DiffView> diff = DiffView::create(window, app, state);
//   div().flex_1().min_h(px(0)).child(diff)      // a pane beside the editor
//
// Every render reads the locale, the theme, `active_file` and `open_documents` from the state,
// one lock at a time; the diff comes from the shared line-diff cache, so rendering the same pair
// again does not diff again. The view renders again when it is notified or the window refreshes:
// the owner does either when the document or the active file changes. The lines scroll in both
// directions inside the pane; only the rows in view are built.

#include <cstddef>
#include <memory>

#include "app/state/app_state.h"
#include "ui/ui.h"

namespace vy::app {

class DiffView {
 public:
  static constexpr std::size_t kMaxRows = 400;

  static ui::Entity<DiffView> create(ui::Window& window, ui::App& app,
                                     std::shared_ptr<AppState> state);

  ui::AnyElement render(ui::Window& window, ui::Context<DiffView>& cx);

  std::shared_ptr<AppState> state;
};

}  // namespace vy::app
