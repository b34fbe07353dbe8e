/*
 * Carries out a chosen palette entry: it closes the palette, resets the selection, gives the focus
 * back, and only then dispatches on the entry's kind. Opening a folder and creating a project are
 * handed to the view's confirm_leave as callbacks, while reindexing, tasks, diagnostics, panels
 * and files act on the state directly. Saved and recent workspaces must still be folders before
 * the question about unsaved changes comes up; otherwise a status text in the UI locale says why
 * nothing opened.
 */
#include "app/components/palette/palette_actions.h"

#include <system_error>
#include <utility>

#include "app/components/palette/command_palette_view.h"
#include "app/components/palette/palette_texts.h"
#include "app/services/scaffold/new_project.h"
#include "app/services/tasks/run/task_runs.h"
#include "app/state/diagnostics_ops.h"
#include "app/state/document_ops.h"
#include "app/state/workspace_ops.h"
#include "core/support/unicode.h"

namespace vy::app {

namespace tx = palette_texts;
using Kind = PaletteAction::Kind;

namespace {

// The process's working folder, "." when it cannot be read.
std::filesystem::path current_folder() {
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  // current_path reports failure through the error code instead of throwing, so the caller still
  // gets a usable relative folder.
  return error ? std::filesystem::path(".") : cwd;
}

// An existing folder, links followed.
bool is_folder(const std::filesystem::path& path) {
  std::error_code error;
  // A path that is missing or cannot be examined gives false rather than an exception, so callers
  // treat both as no folder.
  return std::filesystem::is_directory(path, error);
}

void status(AppState& state, const tx::Pair& text) {
  set_status(state, text.in(ui_locale_is_russian(state)));
}

void toggle_flag(RwLock<bool>& flag) {
  // Copied out in a statement of its own, so whatever read() returns is gone before write() is
  // called on the same lock.
  const bool open = *flag.read();
  *flag.write() = !open;
}

// The saved session's workspace, tested exactly as stored; nullopt (with the reason in the status
// line) when there is none to open.
std::optional<std::filesystem::path> last_project(AppState& state) {
  std::optional<PersistedSession> session = load_session(state);
  if (!session) {
    status(state, tx::kNoSavedSession);
    return std::nullopt;
  }
  // Trimming serves this test only: a root of blanks counts as none, while any other root goes on
  // with its spaces kept.
  if (trim_white_space(session->workspace_root).empty()) {
    status(state, tx::kNoSavedWorkspace);
    return std::nullopt;
  }
  std::filesystem::path root(session->workspace_root);
  if (!is_folder(root)) {
    status(state, tx::kSavedWorkspaceMissing);
    return std::nullopt;
  }
  return root;
}

// Opens the folder once the window has settled the unsaved changes of the open documents.
void open_after_confirm(const CommandPaletteView& view, std::filesystem::path folder) {
  // The callback owns its copy of the state pointer and the folder, so it may run after this
  // function has returned.
  confirm_leave(view.confirm_leave, [state = view.state(), folder = std::move(folder)] {
    start_open_workspace(state, folder);
  });
}

}  // namespace

void create_template_project(const std::filesystem::path& parent,
                             const std::shared_ptr<AppState>& state) {
  Result<std::filesystem::path> created =
      create_project(parent, kNewProjectName, kNewProjectTemplate);
  const bool ru = ui_locale_is_russian(*state);
  if (!created) {
    set_status_string(*state,
                      std::string(tx::kCreateProjectFailed.in(ru)) + created.error().message());
    return;
  }
  set_status_string(*state, std::string(tx::kCreated.in(ru)) + path_text(*created));
  // Opens without asking again, because the palette runs this job from inside the confirm_leave
  // callback.
  start_open_workspace(state, *created);
}

// The action is taken by value, so its path does not depend on the result list the entry came
// from.
void run_palette_action(CommandPaletteView& view, PaletteAction action,
                        ui::Context<CommandPaletteView>& cx) {
  const std::shared_ptr<AppState>& state = view.state();
  set_palette_open(*state, false);
  view.selected = 0;
  if (ui::Window* window = view.window()) {
    view.return_focus(*window);
    window->refresh();  // the window stops drawing the palette
  }
  switch (action.kind) {
    case Kind::OpenCurrentDirectory:
      open_after_confirm(view, current_folder());
      break;
    case Kind::RestoreLastProject:
      // Nothing to do without a root: last_project has already put the reason in the status line.
      if (std::optional<std::filesystem::path> root = last_project(*state)) {
        open_after_confirm(view, std::move(*root));
      }
      break;
    case Kind::CreateProject:
      // The parent folder is read when the entry is chosen, not when the question is answered.
      // Both lambdas copy the state pointer, which keeps the state alive until the job ends.
      confirm_leave(view.confirm_leave, [state, parent = current_folder()] {
        state->runtime->spawn("create_template_project", [state, parent](std::stop_token) {
          create_template_project(parent, state);
        });
      });
      break;
    case Kind::ReindexWorkspace:
      start_reindex_workspace(state);
      break;
    case Kind::RunPrimaryTask:
      run_first_workspace_task(state);
      break;
    case Kind::RunDiagnostics:
      start_workspace_diagnostics(state);
      break;
    case Kind::ToggleSettingsPanel:
      toggle_settings_panel(*state);
      status(*state, tx::kToggledSettingsPanel);
      break;
    case Kind::ToggleArchitecturePanel:
      toggle_flag(state->architecture_visible);
      status(*state, tx::kToggledArchitecturePanel);
      break;
    case Kind::OpenRecentWorkspace:
      if (is_folder(action.path)) {
        open_after_confirm(view, std::filesystem::path(std::move(action.path)));
      } else {
        status(*state, tx::kRecentWorkspaceMissing);
      }
      break;
    case Kind::OpenFile:
      open_path(state, action.path);
      break;
    case Kind::ClosePalette:
      status(*state, tx::kPaletteClosed);
      break;
  }
  cx.notify();
}

void forget_palette_closed_status(AppState& state) {
  // Compared as a copy, so the text is no longer being read when set_status replaces it.
  const std::string shown = *state.status_text.read();
  // Both languages are tested, since the locale may have changed after the text was set; any other
  // status stays.
  if (shown == tx::kPaletteClosed.english || shown == tx::kPaletteClosed.russian) {
    set_status(state, "");
  }
}

}  // namespace vy::app
