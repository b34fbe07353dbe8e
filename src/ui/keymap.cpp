#include "ui/keymap.h"

namespace vy::ui {

vy::Status KeyMap::bind(const std::vector<KeyBindingSpec>& specs) {
  std::vector<KeyBinding> parsed;
  for (const auto& s : specs) {
    auto ks = Keystroke::parse(s.keystroke);
    if (!ks) return vy::fail(ks.error());
    if (s.action.empty()) return vy::fail("key binding \"" + s.keystroke + "\" names no action");
    parsed.push_back({*ks, s.action, s.context});
  }
  bindings_.insert(bindings_.end(), parsed.begin(), parsed.end());
  return vy::ok();
}

std::optional<std::string> KeyMap::match(const Keystroke& ks,
                                         const std::vector<std::string>& contexts) const {
  int best_depth = -2;
  const KeyBinding* best = nullptr;
  for (const auto& b : bindings_) {
    if (!(b.keystroke == ks)) continue;
    int depth = -1;
    if (!b.context.empty()) {
      depth = -2;
      for (int i = static_cast<int>(contexts.size()) - 1; i >= 0; --i) {
        if (contexts[i] == b.context) {
          depth = i;
          break;
        }
      }
      if (depth == -2) continue;
    }
    if (depth >= best_depth) {
      best_depth = depth;
      best = &b;
    }
  }
  if (!best) return std::nullopt;
  return best->action;
}

}  // namespace vy::ui
