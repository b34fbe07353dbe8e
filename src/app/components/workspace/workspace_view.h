#pragma once
// The main window's root view: toolbar, activity rail, explorer, centre column (project hub,
// editor or architecture map), assistant column, execution panel, status bar, and the floating
// project panel, settings modal and dialogs above them.
//
// The view owns every child view and the single-line inputs of the window's dialogs, keeps the
// panel sizes and the running border drag, and polls the state's UI revision: background jobs
// never call into the UI, their results reach the screen through that loop. Every frame draws
// from a snapshot taken one member lock at a time (workspace_snapshot.h).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/components/arch_map/arch_map_view.h"
#include "app/components/chat/chat_view.h"
#include "app/components/diff_view/diff_view.h"
#include "app/components/editor/editor_view.h"
#include "app/components/execution/execution_view.h"
#include "app/components/file_tree/file_tree_view.h"
#include "app/components/folder_dialog/folder_dialog.h"
#include "app/components/palette/command_palette_view.h"
#include "app/components/settings/settings_view.h"
#include "app/components/status_bar/status_bar.h"
#include "app/components/text_input/text_input.h"
#include "app/components/toolbar/toolbar.h"
#include "app/services/folder_picker/folder_picker.h"
#include "app/state/app_state.h"
#include "app/state/document_saves.h"
#include "app/state/leave_confirmation.h"
#include "ui/ui.h"

namespace vy::app {

// A running drag of a panel border: the pointer's x (columns) or y (execution panel) at the press
// and the panel's size then.
struct PanelDrag {
  float start_position = 0;
  float start_size = 0;
};

// What a folder pick is for.
enum class FolderPickPurpose : std::uint8_t {
  OpenProject,   // the chosen folder opens as the workspace
  ParentFolder,  // the chosen folder fills the create dialog's parent field
};

// The unsaved-changes modal while it is shown.
struct UnsavedChangesPrompt {
  LeaveStep leave;                            // what runs once the documents are saved or discarded
  bool saving = false;                        // "Save all" is writing
  bool waiting_for_run = false;               // an answer waits for the stopped run to end
  std::vector<DocumentSaveFailure> failures;  // what the last "Save all" could not write
  ui::FocusHandle focus_before;               // given back when the modal closes
};

struct WorkspaceOptions {
  std::shared_ptr<FolderPicker> folder_picker;  // null: own_dialog_folder_picker()
  std::chrono::milliseconds refresh_period{150};
  std::chrono::milliseconds pick_poll_period{16};
};

inline constexpr float kExplorerStartWidth = 256;
inline constexpr float kAssistantStartWidth = 368;
inline constexpr float kExecutionStartHeight = 240;

class WorkspaceView {
 public:
  // Builds the view for the main window: children, inputs, session restore, the update check
  // and account validation, then the refresh loop.
  static ui::Entity<WorkspaceView> create(ui::Window& window, ui::App& app,
                                          std::shared_ptr<AppState> state,
                                          WorkspaceOptions options = {});

  ui::AnyElement render(ui::Window& window, ui::Context<WorkspaceView>& cx);

  // ---- Start and refresh ----
  // Opens the saved session's workspace when its root is not blank and names an existing folder.
  void restore_last_session(ui::Context<WorkspaceView>& cx);
  // One tick of the refresh loop: renders every view again when the UI revision changed.
  void refresh_tick(ui::Context<WorkspaceView>& cx);
  // Whether the UI revision moved since the last look (each change is seen once).
  bool take_new_revision(ui::Context<WorkspaceView>& cx);
  // Starts the palette's walk of the workspace's files when they changed.
  void follow_workspace_files(ui::Context<WorkspaceView>& cx);

  // ---- Window actions ----
  void toggle_palette(ui::Context<WorkspaceView>& cx);
  // Closes the top-most open layer as drawn; nothing open: no redraw.
  void dismiss_top_modal(ui::Context<WorkspaceView>& cx);

  // ---- Unsaved changes ----
  // Runs the step at once while no open document has unsaved changes; otherwise shows the
  // unsaved-changes modal on top of every layer, which runs the step once "Save all" has written
  // every document, or after "Discard", and never after "Cancel", Escape or a backdrop press. A
  // step asked for while the modal is shown replaces the one it asks about.
  void confirm_unsaved_changes(LeaveStep leave, ui::Context<WorkspaceView>& cx);
  // The window's close guard (the toolbar's close button, the window manager's close): true while
  // nothing is unsaved; otherwise the modal asks about closing the window and the close waits.
  bool allow_window_close(ui::Context<WorkspaceView>& cx);
  // Writes the documents on a worker; the modal stays open, with the reasons, unless all were
  // written.
  void save_all_unsaved(ui::Context<WorkspaceView>& cx);
  void finish_save_all(std::vector<DocumentSaveFailure> failures, ui::Context<WorkspaceView>& cx);
  void discard_unsaved(ui::Context<WorkspaceView>& cx);
  void cancel_unsaved(ui::Context<WorkspaceView>& cx);
  // A leave stops the assistant panel's run (an answer, an apply, an auto-fix) first; what the
  // leave does next waits until the run's job has returned, so no run writes after it.
  void stop_active_run(ui::Context<WorkspaceView>& cx);
  // With a stopped run still returning, marks the unsaved prompt as waiting and takes `choice`
  // again afterwards; false when nothing is stopping.
  bool wait_for_stopping_run(void (WorkspaceView::*choice)(ui::Context<WorkspaceView>&),
                             ui::Context<WorkspaceView>& cx);
  void after_run_stopped(std::function<void(WorkspaceView&, ui::Context<WorkspaceView>&)> step,
                         ui::Context<WorkspaceView>& cx);
  void on_run_stopped(ui::Context<WorkspaceView>& cx);

  // ---- Panel layout ----
  void show_editor_view(ui::Context<WorkspaceView>& cx);
  void show_architecture_view(ui::Context<WorkspaceView>& cx);
  void toggle_settings_modal(ui::Context<WorkspaceView>& cx);
  void begin_explorer_resize(float x, ui::Context<WorkspaceView>& cx);
  void begin_assistant_resize(float x, ui::Context<WorkspaceView>& cx);
  void begin_execution_resize(float y, ui::Context<WorkspaceView>& cx);
  void on_panel_resize_drag(ui::Point pointer, ui::Context<WorkspaceView>& cx);
  void end_panel_resize(ui::Context<WorkspaceView>& cx);

  // ---- Project hub and project panel ----
  void spawn_open_folder_picker(ui::Context<WorkspaceView>& cx);
  void show_create_project_dialog(ui::Context<WorkspaceView>& cx);
  void close_current_project(ui::Context<WorkspaceView>& cx);
  void open_recent_workspace(const std::string& entry, ui::Context<WorkspaceView>& cx);

  // ---- Dialogs ----
  void close_create_project_dialog(ui::Context<WorkspaceView>& cx);
  void spawn_folder_picker_thread(ui::Context<WorkspaceView>& cx);
  void close_account_dialog(ui::Context<WorkspaceView>& cx);
  // The password never outlives its dialog.
  void clear_password_input(ui::Context<WorkspaceView>& cx);
  void logout_and_close_profile(ui::Context<WorkspaceView>& cx);
  void on_login_tab_click(ui::Context<WorkspaceView>& cx);
  void on_register_tab_click(ui::Context<WorkspaceView>& cx);
  void close_assistant_dialogs(ui::Context<WorkspaceView>& cx);
  void new_chat_from_history(ui::Context<WorkspaceView>& cx);
  void open_history_thread(const std::string& thread_id, ui::Context<WorkspaceView>& cx);
  void choose_assistant_provider(const std::vector<AllowedModel>& models, ProviderKind kind,
                                 ui::Context<WorkspaceView>& cx);
  void choose_assistant_model(const std::string& model, ui::Context<WorkspaceView>& cx);

  // ---- Submissions ----
  // Refused (blank fields): the status line says why; the dialog stays open as it was.
  void submit_create_project(ui::Context<WorkspaceView>& cx);
  void submit_open_project(ui::Context<WorkspaceView>& cx);
  void submit_auth_form(ui::Context<WorkspaceView>& cx);
  // The rail's user button: the profile with a stored token, else the sign-in form.
  void on_user_rail_click(ui::Context<WorkspaceView>& cx);
  // Refills the server address, empties the other account inputs and opens the dialog in the
  // mode (kDialogLogin, kDialogRegister or kDialogProfile).
  void open_profile_modal(std::uint8_t mode, ui::Context<WorkspaceView>& cx);

  // ---- Input events of the dialog fields ----
  void on_open_path_input_event(const TextInputEvent& event, ui::Context<WorkspaceView>& cx);
  void on_create_project_input_event(const TextInputEvent& event, ui::Context<WorkspaceView>& cx);
  void on_account_input_event(const TextInputEvent& event, ui::Context<WorkspaceView>& cx);

  // ---- Folder picks ----
  // Starts a pick; its answer is polled on the UI thread. A pick still running is replaced.
  void start_folder_pick(std::optional<std::string> start_folder, FolderPickPurpose purpose,
                         ui::Context<WorkspaceView>& cx);
  void poll_folder_pick(ui::Context<WorkspaceView>& cx);
  // A chosen folder: opens as the workspace, or fills the create dialog's parent field.
  void apply_picked_folder(FolderPickPurpose purpose, const std::string& folder,
                           ui::Context<WorkspaceView>& cx);

  // Child views, in the order construction makes them.
  ui::Entity<Toolbar> toolbar;
  ui::Entity<FileTreeView> file_tree;
  ui::Entity<EditorView> editor;
  ui::Entity<DiffView> diff;
  ui::Entity<ExecutionView> execution;
  ui::Entity<ChatView> chat;
  ui::Entity<ArchMapView> arch_map;
  ui::Entity<CommandPaletteView> palette;
  ui::Entity<SettingsView> settings;
  ui::Entity<StatusBar> status_bar;
  // The dialogs' inputs.
  ui::Entity<TextInput> open_path_input;
  ui::Entity<TextInput> parent_dir_input;
  ui::Entity<TextInput> project_name_input;
  ui::Entity<TextInput> server_url_input;
  ui::Entity<TextInput> email_input;
  ui::Entity<TextInput> password_input;
  ui::Entity<TextInput> invite_code_input;
  std::vector<ui::Subscription> input_subscriptions;
  // While the pointer rests on the profile dialog's error: its whole text stands in a tip.
  bool profile_message_hovered = false;

  std::shared_ptr<AppState> state;
  ui::ScrollHandle modal_scroll;
  std::optional<UnsavedChangesPrompt> unsaved_prompt;
  // The run a leave stopped, until its job has returned, and what waits for that.
  std::optional<TaskHandle> stopping_run;
  RunKind stopping_run_kind = RunKind::Assistant;
  std::vector<std::function<void(WorkspaceView&, ui::Context<WorkspaceView>&)>> after_run_steps;
  ui::FocusHandle unsaved_prompt_focus;
  ui::ScrollHandle unsaved_prompt_scroll;
  float explorer_width = kExplorerStartWidth;
  float assistant_width = kAssistantStartWidth;
  float execution_height = kExecutionStartHeight;
  std::optional<PanelDrag> explorer_drag;
  std::optional<PanelDrag> assistant_drag;
  std::optional<PanelDrag> execution_drag;

  std::shared_ptr<FolderPicker> folder_picker;
  std::chrono::milliseconds pick_poll_period{16};
  struct PendingPick {
    std::shared_ptr<OneShotReceiver<FolderPickAnswer>> answer;
    FolderPickPurpose purpose = FolderPickPurpose::OpenProject;
    std::optional<std::string> start_folder;
    ui::Subscription poll;
  };
  std::optional<PendingPick> pending_pick;
  // A pick the desktop could not serve, shown as the window's topmost layer until it answers.
  std::optional<ui::Entity<FolderDialog>> own_folder_dialog;

  ui::Window* window = nullptr;  // the window the view is the root of
  std::uint64_t last_revision = 0;
  ui::Subscription refresh_timer;
  ui::Subscription revision_check;  // every frame: a new revision renders every view again
};

// Continues a pick the desktop could not serve in the window's own folder dialog.
void open_own_folder_dialog(WorkspaceView& view, std::optional<std::string> start_folder,
                            FolderPickPurpose purpose, ui::Context<WorkspaceView>& cx);

// A typed start folder: trimmed; "~" and "~/…" are the home folder; blank gives nullopt.
std::optional<std::string> expand_start_folder(std::string_view typed);

}  // namespace vy::app
