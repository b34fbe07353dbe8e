/*
 * Looks up the action for a keystroke by scanning the bindings in the order they were added and
 * keeping the one with the deepest context. A symbol key that finds nothing with shift is tried
 * once more without it.
 */
#include "ui/keymap.h"

#include <cctype>

namespace vy::ui {

vy::Status KeyMap::bind(const std::vector<KeyBindingSpec>& specs) {
  // Collected apart from bindings_, so a bad keystroke or an empty action late in specs leaves the
  // map as it was.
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

namespace {

// Keys that a layout types with shift ("+", "!", "?" on a US keyboard).
bool is_symbol_key(const std::string& key) {
  return key.size() == 1 && std::ispunct(static_cast<unsigned char>(key[0]));
}

}  // namespace

std::optional<std::string> KeyMap::match(const Keystroke& ks,
                                         const std::vector<std::string>& contexts) const {
  if (auto exact = match_exact(ks, contexts)) return exact;
  // "ctrl-+" arrives as "ctrl-shift-+" where "+" needs shift: a binding of the symbol without shift
  // takes it.
  if (ks.modifiers.shift && is_symbol_key(ks.key)) {
    Keystroke unshifted = ks;
    unshifted.modifiers.shift = false;
    return match_exact(unshifted, contexts);
  }
  return std::nullopt;
}

std::optional<std::string> KeyMap::match_exact(const Keystroke& ks,
                                               const std::vector<std::string>& contexts) const {
  // -2 stands for no match, -1 for a binding without context, 0 and up for an index into contexts.
  // With contexts {A, B}, a context-free binding ranks -1, one on A 0 and one on B 1, so B wins.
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
