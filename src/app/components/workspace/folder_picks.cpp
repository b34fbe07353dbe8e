// Folder picks: the picker answers once over a one-shot channel, polled here on the UI thread, so
// the window never waits on the desktop. A pick the desktop cannot serve goes to the window's own
// folder dialog.
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/components/workspace/workspace_view.h"
#include "app/state/workspace_ops.h"
#include "core/support/unicode.h"

namespace vy::app {

using namespace ui;

// Turns typed text into a start folder; blank text gives none. With HOME at "/home/u", "~" becomes
// "/home/u" and "~/src" becomes "/home/u/src". Other forms, such as "~bob/src", come back trimmed
// but otherwise as typed, and so does "~/src" when HOME is unset or empty. Whether the folder
// exists is not checked.
std::optional<std::string> expand_start_folder(std::string_view typed) {
  std::string_view text = trim_white_space(typed);
  if (text.empty()) return std::nullopt;
  if (text == "~" || text.starts_with("~/")) {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return std::string(home) + std::string(text.substr(1));
  }
  return std::string(text);
}

void open_own_folder_dialog(WorkspaceView& view, std::optional<std::string> start_folder,
                            FolderPickPurpose purpose, Context<WorkspaceView>& cx) {
  // Without a window there is nothing to show the dialog in, so the pick ends with no folder.
  if (view.window == nullptr) return;
  auto weak = cx.weak_entity();
  App& app = cx.app();
  view.own_folder_dialog = FolderDialog::create(
      *view.window, app, view.state, std::move(start_folder),
      [weak, purpose, &app](std::optional<std::string> folder) {
        weak.update(app, [&](WorkspaceView& self, Context<WorkspaceView>& wcx) {
          self.own_folder_dialog.reset();
          if (folder) self.apply_picked_folder(purpose, *folder, wcx);
          wcx.notify();
        });
      });
}

// Only one pick is pending at a time: the assignment at the end replaces an earlier one together
// with its receiver and its timer. The start folder is stored beside the answer because the
// fallback dialog needs it again.
void WorkspaceView::start_folder_pick(std::optional<std::string> start_folder,
                                      FolderPickPurpose purpose, Context<WorkspaceView>& cx) {
  auto answer =
      std::make_shared<OneShotReceiver<FolderPickAnswer>>(folder_picker->pick(start_folder));
  auto weak = cx.weak_entity();
  Subscription poll = cx.app().set_interval(pick_poll_period, [weak](App& app) {
    weak.update(app,
                [](WorkspaceView& self, Context<WorkspaceView>& cx) { self.poll_folder_pick(cx); });
  });
  pending_pick = PendingPick{std::move(answer), purpose, std::move(start_folder), std::move(poll)};
}

void WorkspaceView::poll_folder_pick(Context<WorkspaceView>& cx) {
  // A tick may still arrive when no pick is pending.
  if (!pending_pick) return;
  TryRecv<FolderPickAnswer> got = pending_pick->answer->try_recv();
  // No answer yet: the pick stays pending and the next tick asks again.
  if (got.is_empty()) return;
  // Taken out of the member before the answer is handled, so that an answer is handled once and
  // the handling finds no pick pending. The timer's subscription moves along and ends with this
  // local.
  PendingPick pick = std::move(*pending_pick);
  pending_pick.reset();
  if (!got) return;  // the picker went away without an answer: as a cancel
  switch (got->kind) {
    case FolderPickAnswer::Kind::Cancelled:
      return;
    case FolderPickAnswer::Kind::Unavailable:
      open_own_folder_dialog(*this, std::move(pick.start_folder), pick.purpose, cx);
      cx.notify();
      return;
    case FolderPickAnswer::Kind::Chosen:
      apply_picked_folder(pick.purpose, got->folder, cx);
      cx.notify();
      return;
  }
}

// A parent folder only fills the dialog's input, and nothing is created yet. Any other purpose
// opens the folder as the workspace.
void WorkspaceView::apply_picked_folder(FolderPickPurpose purpose, const std::string& folder,
                                        Context<WorkspaceView>& cx) {
  if (purpose == FolderPickPurpose::ParentFolder) {
    std::string shown = path_text(std::filesystem::path(folder));
    parent_dir_input.update(cx.app(), [&](TextInput& in, Context<TextInput>& icx) {
      in.set_text(std::move(shown), icx);
    });
  } else {
    // The open runs only once the unsaved changes are settled, which can be after this call, so
    // the callback holds its own copies of the state and the path.
    confirm_unsaved_changes([state = state, root = std::filesystem::path(
                                                folder)] { start_open_workspace(state, root); },
                            cx);
  }
}

// Starts from the typed folder, or from the current directory when the input is blank. The
// error_code overload keeps a deleted or unreadable current directory from throwing; the pick then
// starts with no folder.
void WorkspaceView::spawn_folder_picker_thread(Context<WorkspaceView>& cx) {
  std::optional<std::string> start = expand_start_folder(parent_dir_input.read(cx.app()).content());
  if (!start) {
    std::error_code error;
    std::filesystem::path cwd = std::filesystem::current_path(error);
    if (!error) start = path_text(cwd);
  }
  start_folder_pick(std::move(start), FolderPickPurpose::ParentFolder, cx);
}

}  // namespace vy::app
