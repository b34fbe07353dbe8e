#pragma once
// The command palette: one query line over the ranked entries of the commands, the recent
// workspaces and the workspace's files (palette_model.h), drawn by the workspace window while
// palette_open is set.
//
//   ui::Entity<CommandPaletteView> palette = CommandPaletteView::create(window, app, state);
//   div().size_full().child(palette)
//
// Enter runs the selected entry, Up and Down move the selection, Escape and the close button run
// the close entry, a press on a row runs that row's entry (palette_actions.h). The workspace's
// files are walked on the blocking pool when the workspace root or its files (tree_revision)
// changed since they were walked, whether the palette is shown or not: the window asks for that
// whenever the state changed (refresh_files), so the first opening finds the list built. No frame
// waits for a walk; the files section follows when it ends, ranked for the query of the time, a
// walk of the same root keeping the list it replaces until then (which is freed on the blocking
// pool). The window moves the focus into the query line when it shows the palette (focus_query)
// and gives it back when the palette closes (return_focus).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/components/palette/palette_items.h"
#include "app/components/palette/palette_model.h"
#include "app/components/text_input/text_input.h"
#include "app/state/app_state.h"
#include "app/state/leave_confirmation.h"
#include "core/runtime/task.h"
#include "ui/ui.h"

namespace vy::app {

class CommandPaletteView {
 public:
  static ui::Entity<CommandPaletteView> create(ui::Window& window, ui::App& app,
                                               std::shared_ptr<AppState> state);
  CommandPaletteView(CommandPaletteView&&) = default;
  CommandPaletteView& operator=(CommandPaletteView&&) = default;
  ~CommandPaletteView();

  ui::AnyElement render(ui::Window& window, ui::Context<CommandPaletteView>& cx);

  // The UI locale is exactly "ru-RU".
  bool is_russian() const;

  // ---- Model ----
  // The ranked results for the query (at most 24). Starts the walk of the workspace's files when
  // they changed (refresh_files).
  const std::vector<PaletteItem>& palette_results(std::string_view query,
                                                  ui::Context<CommandPaletteView>& cx);
  // The result at the clamped selection; nullopt without results. `selected` is not changed.
  std::optional<PaletteItem> selected_palette_item(std::string_view query,
                                                   ui::Context<CommandPaletteView>& cx);
  // Moves the selection by the step over the results of the current query, clamped (no wrap).
  void move_palette_selection(std::int64_t step, ui::Context<CommandPaletteView>& cx);

  // Starts a walk of the workspace's files when the root or tree_revision differs from the one
  // the list was walked for. Without a root the list is empty; a new root empties it until its
  // walk ends.
  void refresh_files(ui::Context<CommandPaletteView>& cx);

  // ---- Events ----
  void on_query_input_event(const TextInputEvent& event, ui::Context<CommandPaletteView>& cx);

  // ---- Focus, for the window ----
  // Remembers the focused handle and focuses the query line.
  void focus_query(ui::Window& window);
  // While the query line has the focus: back to the handle focus_query found (none: no focus).
  void return_focus(ui::Window& window);

  const ui::Entity<TextInput>& query_input() const { return query_input_; }
  std::string query_text(const ui::App& app) const;
  const std::shared_ptr<AppState>& state() const { return state_; }
  const std::vector<std::string>& files() const { return model_.files(); }
  const std::optional<std::string>& files_root() const { return files_root_; }
  const PaletteModel& model() const { return model_; }
  // Whether the walk of files_root is still running.
  bool walking() const { return walk_.has_value(); }
  ui::Window* window() const { return window_; }

  std::size_t selected = 0;
  // Set by the window: asks about unsaved changes before another workspace opens.
  ConfirmLeave confirm_leave;

 private:
  CommandPaletteView(std::shared_ptr<AppState> state, ui::Window& window);

  void accept_walk(std::uint64_t walk_id, PaletteModel model);

  std::shared_ptr<AppState> state_;
  ui::Window* window_ = nullptr;
  ui::Entity<TextInput> query_input_;
  ui::ScrollHandle scroll_handle_;
  PaletteModel model_;
  std::optional<std::string> files_root_;
  std::uint64_t files_revision_ = 0;  // tree_revision when files_root_ was walked
  struct RunningWalk {
    std::uint64_t id = 0;
    TaskHandle task;
  };
  std::optional<RunningWalk> walk_;
  std::uint64_t walks_started_ = 0;
  ui::FocusHandle focus_before_;
};

}  // namespace vy::app
