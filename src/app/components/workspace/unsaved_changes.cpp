// The unsaved-changes modal's handlers: what asks it (a workspace switch, closing the project or
// the window) and its three answers. The step it asks about runs only once every document is
// saved or the user discarded them, and only after a run the leave stopped has ended.
#include <functional>
#include <utility>

#include "app/components/workspace/workspace_view.h"

namespace vy::app {

using namespace ui;

namespace {

// The focus goes back where it was when the modal opened, unless it has moved on since.
void close_prompt(WorkspaceView& view) {
  if (!view.unsaved_prompt) return;
  FocusHandle before = std::move(view.unsaved_prompt->focus_before);
  view.unsaved_prompt.reset();
  if (view.window == nullptr || !view.unsaved_prompt_focus.is_focused(*view.window)) return;
  if (before) {
    view.window->focus(before);
  } else {
    view.window->blur();
  }
}

}  // namespace

void WorkspaceView::stop_active_run(Context<WorkspaceView>& cx) {
  std::optional<TaskHandle> stopped;
  RunKind kind = RunKind::Assistant;
  chat.update(cx.app(), [&](ChatView& view, Context<ChatView>& ccx) {
    if (!view.is_busy() || !view.run_task) return;
    kind = view.active_run_kind;
    // The Stop button's stop: an answer is cut off, an auto-fix rolls back, an apply that has
    // begun writing ends its transaction. Its job is watched here until it has returned.
    stopped = *view.run_task;
    view.stop_run(ccx);
  });
  if (!stopped || stopped->is_finished()) return;
  const bool watching = stopping_run.has_value();
  stopping_run = *stopped;
  stopping_run_kind = kind;
  if (watching) return;
  state->runtime->spawn(
      "wait-for-stopped-run",
      [run = *stopped, weak = cx.weak_entity(), executor = cx.executor()](std::stop_token) mutable {
        run.join();
        executor.post([weak](App& app) {
          weak.update(app, [](WorkspaceView& self, Context<WorkspaceView>& cx) {
            self.on_run_stopped(cx);
          });
        });
      });
  cx.notify();
}

void WorkspaceView::after_run_stopped(
    std::function<void(WorkspaceView&, Context<WorkspaceView>&)> step, Context<WorkspaceView>& cx) {
  if (!stopping_run) {
    step(*this, cx);
    return;
  }
  after_run_steps.push_back(std::move(step));
}

void WorkspaceView::on_run_stopped(Context<WorkspaceView>& cx) {
  stopping_run.reset();
  auto steps = std::exchange(after_run_steps, {});
  cx.notify();
  for (auto& step : steps) step(*this, cx);
}

bool WorkspaceView::wait_for_stopping_run(void (WorkspaceView::*choice)(Context<WorkspaceView>&),
                                          Context<WorkspaceView>& cx) {
  if (!stopping_run || !unsaved_prompt) return false;
  // The prompt's choice is taken again once the stopped run has returned.
  unsaved_prompt->waiting_for_run = true;
  after_run_stopped(
      [choice](WorkspaceView& self, Context<WorkspaceView>& cx) {
        if (!self.unsaved_prompt || !self.unsaved_prompt->waiting_for_run) return;
        self.unsaved_prompt->waiting_for_run = false;
        (self.*choice)(cx);
      },
      cx);
  cx.notify();
  return true;
}

void WorkspaceView::confirm_unsaved_changes(LeaveStep leave, Context<WorkspaceView>& cx) {
  stop_active_run(cx);
  if (dirty_document_paths(*state).empty()) {
    after_run_stopped(
        [leave = std::move(leave)](WorkspaceView&, Context<WorkspaceView>&) { leave(); }, cx);
    return;
  }
  if (!unsaved_prompt) {
    unsaved_prompt.emplace();
    if (window != nullptr) {
      unsaved_prompt->focus_before = window->focused_handle();
      window->focus(unsaved_prompt_focus);
    }
  }
  unsaved_prompt->leave = std::move(leave);
  cx.notify();
}

bool WorkspaceView::allow_window_close(Context<WorkspaceView>& cx) {
  const bool running = stopping_run.has_value() || chat.read(cx.app()).is_busy();
  if (dirty_document_paths(*state).empty() && !running) return true;
  confirm_unsaved_changes(
      [window = window] {
        if (window != nullptr) window->close();
      },
      cx);
  return false;
}

void WorkspaceView::save_all_unsaved(Context<WorkspaceView>& cx) {
  if (!unsaved_prompt || unsaved_prompt->saving || unsaved_prompt->waiting_for_run) return;
  // The texts are taken once the run has stopped writing, so its last write meets the check.
  if (wait_for_stopping_run(&WorkspaceView::save_all_unsaved, cx)) return;
  unsaved_prompt->saving = true;
  // The texts and the turns are taken here, where ctrl-s takes its own, so the saves keep the
  // order they were asked in.
  std::vector<DirtyDocumentSave> saves = take_dirty_document_saves(*state);
  state->runtime->spawn(
      "save-all-documents", [state = state, saves = std::move(saves), weak = cx.weak_entity(),
                             executor = cx.executor()](std::stop_token) mutable {
        std::vector<DocumentSaveFailure> failures = save_dirty_documents(state, std::move(saves));
        executor.post([weak, failures = std::move(failures)](App& app) mutable {
          weak.update(app, [&](WorkspaceView& self, Context<WorkspaceView>& cx) {
            self.finish_save_all(std::move(failures), cx);
          });
        });
      });
  cx.notify();
}

void WorkspaceView::finish_save_all(std::vector<DocumentSaveFailure> failures,
                                    Context<WorkspaceView>& cx) {
  // Cancelled while writing: what was written stays written, nothing else happens.
  if (!unsaved_prompt || !unsaved_prompt->saving) return;
  unsaved_prompt->saving = false;
  if (!failures.empty()) {
    unsaved_prompt->failures = std::move(failures);
    cx.notify();
    return;
  }
  LeaveStep leave = std::move(unsaved_prompt->leave);
  close_prompt(*this);
  cx.notify();
  leave();
}

void WorkspaceView::discard_unsaved(Context<WorkspaceView>& cx) {
  if (!unsaved_prompt || unsaved_prompt->saving || unsaved_prompt->waiting_for_run) return;
  if (wait_for_stopping_run(&WorkspaceView::discard_unsaved, cx)) return;
  LeaveStep leave = std::move(unsaved_prompt->leave);
  close_prompt(*this);
  cx.notify();
  leave();
}

void WorkspaceView::cancel_unsaved(Context<WorkspaceView>& cx) {
  if (!unsaved_prompt) return;
  close_prompt(*this);
  cx.notify();
}

}  // namespace vy::app
