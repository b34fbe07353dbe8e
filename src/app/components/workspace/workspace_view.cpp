#include "app/components/workspace/workspace_view.h"

#include <filesystem>
#include <system_error>

#include "app/components/workspace/chat_proposal_actions.h"
#include "app/components/workspace/workspace_texts.h"
#include "app/state/account_ops.h"
#include "app/state/update_ops.h"
#include "app/state/workspace_ops.h"
#include "core/support/unicode.h"

namespace vy::app {

using namespace ui;
namespace tx = workspace_texts;

namespace {

std::string current_folder_text() {
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  return error ? std::string() : path_text(cwd);
}

std::optional<std::filesystem::path> workspace_root(const AppState& state) {
  return state.workspace.read()->workspace_root;
}

Entity<TextInput> make_input(Window& window, App& app, std::string_view placeholder) {
  return TextInput::create(window, app, std::string(placeholder));
}

void set_input_text(App& app, const Entity<TextInput>& input, std::string text) {
  input.update(app,
               [&](TextInput& in, Context<TextInput>& cx) { in.set_text(std::move(text), cx); });
}

// Forwards one input's events to a handler of the view, while both live.
template <class Handler>
Subscription subscribe_input(App& app, const Entity<TextInput>& input,
                             WeakEntity<WorkspaceView> view, Handler handler) {
  return app.subscribe<TextInputEvent>(
      input.id(), [view, handler](const TextInputEvent& event, App& app) {
        view.update(app, [&](WorkspaceView& self, Context<WorkspaceView>& cx) {
          (self.*handler)(event, cx);
        });
      });
}

}  // namespace

Entity<WorkspaceView> WorkspaceView::create(Window& window, App& app,
                                            std::shared_ptr<AppState> state,
                                            WorkspaceOptions options) {
  return app.new_entity<WorkspaceView>([&](Context<WorkspaceView>& cx) {
    WorkspaceView view;
    view.state = state;
    view.window = &window;
    view.toolbar = Toolbar::create(window, app, state);
    view.file_tree = FileTreeView::create(window, app, state);
    view.editor = EditorView::create(window, app, state);
    view.diff = DiffView::create(window, app, state);
    view.execution = ExecutionView::create(window, app, state);
    view.chat = ChatView::create(window, app, state);
    view.editor.update(app, [&](EditorView& e, Context<EditorView>&) {
      e.chat_view = chat_proposal_actions(view.chat.downgrade());
    });
    view.arch_map = ArchMapView::create(window, app, state);
    view.palette = CommandPaletteView::create(window, app, state);
    view.settings = SettingsView::create(window, app, state);
    view.status_bar = StatusBar::create(window, app, state);

    // The placeholders keep the language of the start.
    const bool is_ru = ui_locale_is_russian(*state);
    view.open_path_input = make_input(window, app, tx::kOpenPathPlaceholder);
    view.parent_dir_input = make_input(window, app, tx::kParentDirPlaceholder);
    view.project_name_input = make_input(window, app, tx::kProjectNamePlaceholder);
    view.server_url_input = make_input(window, app, kDefaultServerUrl);
    view.email_input = make_input(window, app, tx::kEmailPlaceholder);
    view.password_input = make_input(window, app, tx::kPasswordPlaceholder.in(is_ru));
    view.password_input.update(
        app, [](TextInput& in, Context<TextInput>& icx) { in.set_masked(true, icx); });
    view.invite_code_input = make_input(window, app, tx::kInviteCodePlaceholder.in(is_ru));

    std::optional<std::filesystem::path> root = workspace_root(*state);
    set_input_text(app, view.open_path_input, root ? path_text(*root) : current_folder_text());
    root = workspace_root(*state);
    set_input_text(app, view.parent_dir_input,
                   root && root->has_parent_path() && root->parent_path() != *root
                       ? path_text(root->parent_path())
                       : current_folder_text());
    std::string server_url = state->account.read()->server_url;
    set_input_text(app, view.server_url_input, std::move(server_url));

    WeakEntity<WorkspaceView> weak = cx.weak_entity();
    view.input_subscriptions.push_back(
        subscribe_input(app, view.open_path_input, weak, &WorkspaceView::on_open_path_input_event));
    for (const Entity<TextInput>* input : {&view.parent_dir_input, &view.project_name_input}) {
      view.input_subscriptions.push_back(
          subscribe_input(app, *input, weak, &WorkspaceView::on_create_project_input_event));
    }
    for (const Entity<TextInput>* input : {&view.server_url_input, &view.email_input,
                                           &view.password_input, &view.invite_code_input}) {
      view.input_subscriptions.push_back(
          subscribe_input(app, *input, weak, &WorkspaceView::on_account_input_event));
    }

    // Nothing the user typed is lost by closing the window or leaving the workspace: the close
    // guard and the children's workspace switches ask about unsaved changes first.
    view.unsaved_prompt_focus = cx.focus_handle();
    window.set_close_guard([weak, &app] {
      bool allowed = true;
      weak.update(app, [&](WorkspaceView& self, Context<WorkspaceView>& wcx) {
        allowed = self.allow_window_close(wcx);
      });
      return allowed;
    });
    ConfirmLeave confirm = [weak, &app](LeaveStep step) {
      weak.update(app, [&](WorkspaceView& self, Context<WorkspaceView>& wcx) {
        self.confirm_unsaved_changes(std::move(step), wcx);
      });
    };
    view.palette.update(app, [&](CommandPaletteView& p, Context<CommandPaletteView>&) {
      p.confirm_leave = confirm;
    });
    view.file_tree.update(
        app, [&](FileTreeView& f, Context<FileTreeView>&) { f.confirm_leave = confirm; });

    // A folder given to the program is being opened already, and that open reopens the session's
    // file when the session names the same folder: a second open would only replace the first.
    if (!state->workspace.read()->workspace_root) view.restore_last_session(cx);
    auto_check_updates_once(state);
    if (!trim_white_space(state->account.read()->token).empty()) start_profile_validation(state);

    view.folder_picker =
        options.folder_picker ? std::move(options.folder_picker) : own_dialog_folder_picker();
    view.pick_poll_period = options.pick_poll_period;
    view.last_revision = state->ui_revision.load();
    // Background jobs raise the revision between frames: the timer makes a frame for them.
    view.refresh_timer = app.set_interval(options.refresh_period, [weak](App& app) {
      weak.update(app,
                  [](WorkspaceView& self, Context<WorkspaceView>& cx) { self.refresh_tick(cx); });
    });
    // A handler of one view that changes what others draw raises the revision and asks for a
    // frame of its own: every view renders again in that very frame, not at the next tick.
    view.revision_check = window.before_frame([weak](Window& w) {
      bool moved = false;
      weak.update(w.app(), [&](WorkspaceView& self, Context<WorkspaceView>& cx) {
        moved = self.take_new_revision(cx);
      });
      return moved;
    });
    return view;
  });
}

void WorkspaceView::restore_last_session(Context<WorkspaceView>& cx) {
  std::optional<PersistedSession> session = load_session(*state);
  if (!session || trim_white_space(session->workspace_root).empty()) return;
  // The root is tested and opened exactly as stored, white space included.
  std::filesystem::path root(session->workspace_root);
  std::error_code error;
  if (!std::filesystem::is_directory(root, error)) return;
  confirm_unsaved_changes(
      [state = state, root = std::move(root)] { start_open_workspace(state, root); }, cx);
}

bool WorkspaceView::take_new_revision(Context<WorkspaceView>& cx) {
  const std::uint64_t revision = state->ui_revision.load();
  if (revision == last_revision) return false;
  last_revision = revision;
  follow_workspace_files(cx);
  return true;
}

void WorkspaceView::follow_workspace_files(Context<WorkspaceView>& cx) {
  // The palette's file list follows the workspace's files while the palette is closed too; it
  // walks only when the root or the tree revision moved.
  palette.update(cx.app(), [](CommandPaletteView& p, Context<CommandPaletteView>& pcx) {
    p.refresh_files(pcx);
  });
}

void WorkspaceView::refresh_tick(Context<WorkspaceView>& cx) {
  if (state->ui_revision.load() == last_revision) return;
  follow_workspace_files(cx);
  // Every view that draws from the state renders again, not only this one: the frame's revision
  // check sees the new revision.
  for (const std::unique_ptr<Window>& open : cx.app().windows()) {
    if (open.get() == window) window->request_redraw();
  }
}

}  // namespace vy::app
