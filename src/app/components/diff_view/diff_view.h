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
// one lock at a time. The diff of a large file takes longer than a frame, so no render computes
// it: a pair not shown yet is diffed on the blocking pool (through the shared line-diff cache, so
// the same pair is not diffed again), one pair at a time, and until its diff is ready the view
// draws the last one it has for that file. Edits made meanwhile are diffed once the running diff
// ends: only the newest pair then. The view renders again when it is notified or the window
// refreshes: the owner does either when the document or the active file changes, the view itself
// when a diff is ready. The lines scroll in both directions inside the pane; only the rows in view
// are built.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/proposal_diff/line_diff_cache.h"
#include "app/state/app_state.h"
#include "ui/ui.h"

namespace vy::app {

class DiffView {
 public:
  static constexpr std::size_t kMaxRows = 400;

  // Diffs (saved text, buffer text); called on the blocking pool. The default asks the shared
  // line-diff cache.
  using DiffSource = std::function<std::shared_ptr<const LineDiffResult>(std::string_view saved,
                                                                         std::string_view text)>;

  static ui::Entity<DiffView> create(ui::Window& window, ui::App& app,
                                     std::shared_ptr<AppState> state, DiffSource source = {});

  ui::AnyElement render(ui::Window& window, ui::Context<DiffView>& cx);

  // Whether a diff is being computed for the view.
  bool computing() const { return computing_; }

  std::shared_ptr<AppState> state;

 private:
  // A diff and the pair it is of.
  struct Shown {
    std::string path;
    std::string saved_text;
    std::string text;
    std::shared_ptr<const LineDiffResult> diff;
  };

  // Starts diffing the pair on the blocking pool; the result replaces `shown_` when it is ready.
  void start_diff(Shown pair, ui::Context<DiffView>& cx);

  DiffSource source_;
  std::optional<Shown> shown_;
  bool computing_ = false;
};

}  // namespace vy::app
