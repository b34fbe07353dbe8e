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
                            FolderPickPurpose purpose) {
  view.own_folder_dialog_request = OwnFolderDialogRequest{std::move(start_folder), purpose};
}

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
  if (!pending_pick) return;
  TryRecv<FolderPickAnswer> got = pending_pick->answer->try_recv();
  if (got.is_empty()) return;
  PendingPick pick = std::move(*pending_pick);
  pending_pick.reset();
  if (!got) return;  // the picker went away without an answer: as a cancel
  switch (got->kind) {
    case FolderPickAnswer::Kind::Cancelled:
      return;
    case FolderPickAnswer::Kind::Unavailable:
      open_own_folder_dialog(*this, std::move(pick.start_folder), pick.purpose);
      cx.notify();
      return;
    case FolderPickAnswer::Kind::Chosen:
      break;
  }
  if (pick.purpose == FolderPickPurpose::ParentFolder) {
    std::string shown = path_text(std::filesystem::path(got->folder));
    parent_dir_input.update(cx.app(), [&](TextInput& in, Context<TextInput>& icx) {
      in.set_text(std::move(shown), icx);
    });
  } else {
    start_open_workspace(state, std::filesystem::path(got->folder));
  }
  cx.notify();
}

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
