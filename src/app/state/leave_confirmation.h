#pragma once
// A step that leaves the open documents behind: opening or creating another workspace, closing the
// project or the window. The window shows the step to the user first while a document has unsaved
// changes, and runs it once they are saved or discarded (never when the user cancels); a view that
// offers such a step calls the window's confirmation. Without one (a view on its own) the step
// runs at once.

#include <functional>
#include <utility>

namespace vy::app {

using LeaveStep = std::function<void()>;
using ConfirmLeave = std::function<void(LeaveStep step)>;

inline void confirm_leave(const ConfirmLeave& confirm, LeaveStep step) {
  if (confirm) {
    confirm(std::move(step));
  } else {
    step();
  }
}

}  // namespace vy::app
