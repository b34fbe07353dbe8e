/*
 * Focus is a match of ids: create draws one from the app, copies share it, is_focused compares it
 * with the window's.
 */
#include "ui/focus.h"

#include "ui/app.h"
#include "ui/window.h"

namespace vy::ui {

FocusHandle FocusHandle::create(App& app) {
  FocusHandle h;
  h.id_ = std::make_shared<const std::uint64_t>(app.next_id());
  return h;
}

void FocusHandle::focus(Window& window) const {
  window.focus(*this);
}

bool FocusHandle::is_focused(const Window& window) const {
  return id_ && *id_ == window.focused_id();
}

}  // namespace vy::ui
