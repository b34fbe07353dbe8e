// The palette view's model side: construction, the file walk, results, selection, query events
// and the focus hand-over.
#include "app/components/palette/command_palette_view.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/components/palette/palette_actions.h"
#include "app/components/palette/palette_texts.h"
#include "app/components/palette/workspace_file_walk.h"
#include "core/runtime/runtime.h"

namespace vy::app {

using namespace ui;
namespace tx = palette_texts;

// Builds the view together with its query field and subscribes to that field. The handler uses the
// `self` it is given and captures nothing, since the local `view` is gone once the builder
// returns.
Entity<CommandPaletteView> CommandPaletteView::create(Window& window, App& app,
                                                      std::shared_ptr<AppState> state) {
  return app.new_entity<CommandPaletteView>([&](Context<CommandPaletteView>& cx) {
    CommandPaletteView view(std::move(state), window);
    // The placeholder keeps the language of the start.
    view.query_input_ = TextInput::create(window, cx.app(),
                                          std::string(tx::kQueryPlaceholder.in(view.is_russian())));
    cx.subscribe<TextInputEvent>(
        view.query_input_,
        [](CommandPaletteView& self, const TextInputEvent& e, Context<CommandPaletteView>& vcx) {
          self.on_query_input_event(e, vcx);
        });
    return view;
  });
}

CommandPaletteView::CommandPaletteView(std::shared_ptr<AppState> state, Window& window)
    : state_(std::move(state)), window_(&window) {}

// A walk may still be running when the view goes; it is told to stop, as its result would have no
// view to reach.
CommandPaletteView::~CommandPaletteView() {
  if (walk_) walk_->task.abort();
}

bool CommandPaletteView::is_russian() const {
  return ui_locale_is_russian(*state_);
}

std::string CommandPaletteView::query_text(const App& app) const {
  return query_input_.read(app).content();
}

// Brings the file list in line with the workspace root and the tree revision. It is called for
// every request for results, so the unchanged case returns at once; otherwise the old walk is
// aborted and a new one starts on the blocking pool.
void CommandPaletteView::refresh_files(Context<CommandPaletteView>& cx) {
  std::optional<std::string> root = workspace_root_text(*state_);
  const std::uint64_t revision = state_->tree_revision.load();
  if (root == files_root_ && revision == files_revision_) return;
  // With the same root and a newer revision the old files stay listed until the new walk delivers.
  // Files of another root, or of none, are cleared right away.
  if (root != files_root_ || !root) model_.clear_files();
  // Recorded before the walk starts, not when it ends: otherwise each redraw during the walk would
  // see a difference, abort the walk and start over.
  files_root_ = root;
  files_revision_ = revision;
  if (walk_) walk_->task.abort();
  walk_.reset();
  if (!root) return;
  const std::uint64_t id = ++walks_started_;
  const bool russian = is_russian();
  UiExecutor ui = cx.executor();
  WeakEntity<CommandPaletteView> weak = cx.weak_entity();
  // The task gets copies of what it needs, the query text included, and holds the view only
  // weakly. It fills a model of its own, so model_ is touched only in the posted callback.
  TaskHandle task =
      state_->runtime->spawn_blocking([state = state_, root = *root, query = query_text(cx.app()),
                                       russian, ui, weak, id](std::stop_token stop) {
        std::vector<std::string> files;
        collect_workspace_files(root, root, files, stop);
        // A stopped walk may have collected only some of the files, so its list is not posted.
        if (stop.stop_requested()) return;
        // The entries must be made before the next lines move `files` into the model.
        PaletteSection entries = palette_file_items(files, russian);
        PaletteModel model;
        model.set_files(std::move(files), std::move(entries), russian);
        // Ranked here too, so the next opening with the same query finds its results ready.
        (void)model.results(query, read_palette_inputs(*state));
        ui.post([weak, id, model = std::move(model)](App& app) mutable {
          weak.update(app, [&](CommandPaletteView& self, Context<CommandPaletteView>& vcx) {
            self.accept_walk(id, std::move(model));
            vcx.notify();
          });
        });
      });
  walk_ = RunningWalk{id, std::move(task)};
}

namespace {

// A list of a large workspace takes tens of milliseconds to free (100,000 paths and as many
// entries): it goes on the blocking pool, not on the UI thread that handed it over.
void free_off_ui_thread(Runtime& runtime, PaletteModel model) {
  if (model.files().empty()) return;
  // The closure holds the model through a shared pointer, so copying the closure does not copy the
  // paths, and reset() lets go of it while on the pool.
  runtime.spawn_blocking([model = std::make_shared<PaletteModel>(std::move(model))](
                             std::stop_token) mutable { model.reset(); });
}

}  // namespace

// Takes over a finished walk's model if that walk is still the current one. The id also catches a
// result already posted when its walk was replaced: if walk 2 has started, a late model from walk
// 1 is let go. `selected` is left alone, and its readers clamp it.
void CommandPaletteView::accept_walk(std::uint64_t walk_id, PaletteModel model) {
  // A walk for a root that is no longer the cached one is dropped.
  if (!walk_ || walk_->id != walk_id) {
    free_off_ui_thread(*state_->runtime, std::move(model));
    return;
  }
  walk_.reset();
  free_off_ui_thread(*state_->runtime, std::exchange(model_, std::move(model)));
}

// The reference comes from model_, which a later refresh can clear and accept_walk replaces, so
// use it at once and do not keep it.
const std::vector<PaletteItem>& CommandPaletteView::palette_results(
    std::string_view query, Context<CommandPaletteView>& cx) {
  refresh_files(cx);
  return model_.results(query, read_palette_inputs(*state_));
}

std::optional<PaletteItem> CommandPaletteView::selected_palette_item(
    std::string_view query, Context<CommandPaletteView>& cx) {
  const std::vector<PaletteItem>& results = palette_results(query, cx);
  if (results.empty()) return std::nullopt;
  // Returns a copy, which lets the caller move the action out without changing the cached results.
  return results[std::min(selected, results.size() - 1)];
}

void CommandPaletteView::move_palette_selection(std::int64_t step,
                                                Context<CommandPaletteView>& cx) {
  const std::size_t n = palette_results(query_text(cx.app()), cx).size();
  if (n == 0) {
    selected = 0;
  } else {
    const auto last = static_cast<std::int64_t>(n - 1);
    // The old selection is clamped before the step is added. With 4 results and a stale selection
    // of 9, Up gives 3 - 1 = 2; stepping from 9 would give 8, clamped to 3, and the highlight
    // would not move. Signed arithmetic lets row 0 go to -1 and be clamped back, so the ends do
    // not wrap.
    const std::int64_t moved =
        std::min<std::int64_t>(static_cast<std::int64_t>(selected), last) + step;
    selected = static_cast<std::size_t>(std::clamp<std::int64_t>(moved, 0, last));
  }
  cx.notify();
}

void CommandPaletteView::on_query_input_event(const TextInputEvent& event,
                                              Context<CommandPaletteView>& cx) {
  if (event.get<TextInputEvent::Changed>() != nullptr) {
    // A new query makes the old row number meaningless, so the selection returns to the first
    // result. The results themselves are worked out by the redraw.
    selected = 0;
    cx.notify();
  } else if (const auto* submitted = event.get<TextInputEvent::Submitted>()) {
    // Looks up the item with the text carried by the event; with no results Enter does nothing.
    if (std::optional<PaletteItem> item = selected_palette_item(submitted->text, cx)) {
      run_palette_action(*this, std::move(item->action), cx);
    }
  } else if (event.get<TextInputEvent::NavigateUp>() != nullptr) {
    move_palette_selection(-1, cx);
  } else if (event.get<TextInputEvent::NavigateDown>() != nullptr) {
    move_palette_selection(1, cx);
  } else if (event.get<TextInputEvent::Dismissed>() != nullptr) {
    run_palette_action(*this, PaletteAction{PaletteAction::Kind::ClosePalette, {}}, cx);
  }
}

void CommandPaletteView::focus_query(Window& window) {
  const FocusHandle& query = query_input_.read(window.app()).focus_handle();
  // Without this return a second call would store the query field itself as the place to go back
  // to.
  if (query.is_focused(window)) return;
  focus_before_ = window.focused_handle();
  window.focus(query);
}

void CommandPaletteView::return_focus(Window& window) {
  const FocusHandle& query = query_input_.read(window.app()).focus_handle();
  // If the focus has already moved elsewhere, it stays there.
  if (!query.is_focused(window)) return;
  if (focus_before_) {
    window.focus(focus_before_);
  } else {
    window.blur();
  }
  // Cleared so that a later return cannot use a handle from an earlier opening.
  focus_before_ = FocusHandle();
}

}  // namespace vy::app
