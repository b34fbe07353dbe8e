// Key bindings: a keystroke bound to a named action ("vy_code_input::SelectAll"), optionally only
// inside a key context ("VyCodeInput"). A context binding applies while an element with that
// context lies on the focus path; the binding of the deepest such context wins over outer contexts
// and over context-free bindings. Among bindings of equal depth the one registered last wins.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/support/result.h"
#include "ui/input.h"

namespace vy::ui {

struct KeyBindingSpec {
  std::string keystroke;  // "ctrl-shift-tab"
  std::string action;     // "vy_code_input::PrevTab"
  std::string context;    // "" for none
};

struct KeyBinding {
  Keystroke keystroke;
  std::string action;
  std::string context;
};

class KeyMap {
 public:
  // Parses and adds bindings; nothing is added when any keystroke fails to parse.
  vy::Status bind(const std::vector<KeyBindingSpec>& specs);
  // contexts: the key contexts on the focus path, outermost first.
  std::optional<std::string> match(const Keystroke& ks,
                                   const std::vector<std::string>& contexts) const;
  const std::vector<KeyBinding>& bindings() const { return bindings_; }

 private:
  std::optional<std::string> match_exact(const Keystroke& ks,
                                         const std::vector<std::string>& contexts) const;
  std::vector<KeyBinding> bindings_;
};

}  // namespace vy::ui
