// Focus handles: an element tracks one with Div::track_focus; pressing the element focuses it, and
// key dispatch runs along the path from the root to the focused element.
#pragma once

#include <cstdint>
#include <memory>

namespace vy::ui {

class Window;
class App;

class FocusHandle {
 public:
  FocusHandle() = default;  // an empty handle never has focus
  static FocusHandle create(App& app);
  std::uint64_t id() const { return id_ ? *id_ : 0; }
  explicit operator bool() const { return id_ != nullptr; }
  void focus(Window& window) const;
  bool is_focused(const Window& window) const;
  friend bool operator==(const FocusHandle& a, const FocusHandle& b) { return a.id() == b.id(); }

 private:
  std::shared_ptr<const std::uint64_t> id_;
};

}  // namespace vy::ui
