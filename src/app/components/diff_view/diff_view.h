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
// one lock at a time, and copies no text: the document list's write count tells whether the shown
// diff is still the document's. The diff of a large file takes longer than a frame, so no render
// computes it: a job on the blocking pool reads the document's texts under the list's read lock,
// copying each line only as far as a row shows it (diff_row_texts.h), and diffs them, one job at a
// time, and until its diff is ready the view draws the last one it has for that file. Edits made
// meanwhile are diffed once the running diff ends: only the newest texts then. Only the lines
// drawn are kept. The view renders again when it is notified or the window refreshes: the owner
// does either when the document or the active file changes, the view itself when a diff is ready.
// The lines scroll in both directions inside the pane; only the rows in view are built.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/components/diff_view/diff_row_texts.h"
#include "app/proposal_diff/line_diff.h"
#include "app/state/app_state.h"
#include "ui/ui.h"

namespace vy::app {

class DiffView {
 public:
  static constexpr std::size_t kMaxRows = 400;
  // A row shows at most this many bytes of its line, then "…".
  static constexpr std::size_t kShownLineBytes = kRowShownBytes;

  // Diffs (saved text, buffer text) into the first kMaxRows lines of their line diff; called on
  // the blocking pool. The default is line_diff_head.
  using DiffSource =
      std::function<std::vector<DiffLine>(std::string_view saved, std::string_view text)>;

  static ui::Entity<DiffView> create(ui::Window& window, ui::App& app,
                                     std::shared_ptr<AppState> state, DiffSource source = {});

  ui::AnyElement render(ui::Window& window, ui::Context<DiffView>& cx);

  // Whether a diff is being computed for the view.
  bool computing() const { return computing_; }

  std::shared_ptr<AppState> state;

 private:
  // A diff, the document it is of and the document list's write count when its texts were read.
  struct Shown {
    std::string path;
    std::uint64_t writes = 0;
    std::shared_ptr<const std::vector<DiffLine>> lines;
  };

  // Starts diffing the document's texts as they are when the job reads them; the result replaces
  // `shown_` when it is ready.
  void start_diff(std::string path, ui::Context<DiffView>& cx);

  DiffSource source_;
  std::optional<Shown> shown_;
  bool computing_ = false;
};

}  // namespace vy::app
