// The code input's key map.

#include "app/components/code_input/code_input_keys.h"

#include <array>
#include <string>
#include <vector>

namespace vy::app {
namespace {

using namespace vy_code_input;

// Keeps the key map as one constant table of keystroke and action name pairs, which is both
// exposed as a read-only view and bound to the application at start. Each entry takes its action
// name from the action's own struct, so a misspelt action fails to compile instead of leaving a
// dead key. Binding runs in two steps, actions first and keys second, and the first failure is the
// status returned.
constexpr std::array kBindings = {
    CodeInputBinding{"backspace", Backspace::action_name},
    CodeInputBinding{"delete", Delete::action_name},
    CodeInputBinding{"left", Left::action_name},
    CodeInputBinding{"right", Right::action_name},
    CodeInputBinding{"up", Up::action_name},
    CodeInputBinding{"down", Down::action_name},
    CodeInputBinding{"shift-left", SelectLeft::action_name},
    CodeInputBinding{"shift-right", SelectRight::action_name},
    CodeInputBinding{"shift-up", SelectUp::action_name},
    CodeInputBinding{"shift-down", SelectDown::action_name},
    CodeInputBinding{"home", Home::action_name},
    CodeInputBinding{"end", End::action_name},
    CodeInputBinding{"ctrl-a", SelectAll::action_name},
    CodeInputBinding{"cmd-a", SelectAll::action_name},
    CodeInputBinding{"ctrl-c", Copy::action_name},
    CodeInputBinding{"cmd-c", Copy::action_name},
    CodeInputBinding{"ctrl-v", Paste::action_name},
    CodeInputBinding{"cmd-v", Paste::action_name},
    CodeInputBinding{"ctrl-x", Cut::action_name},
    CodeInputBinding{"cmd-x", Cut::action_name},
    CodeInputBinding{"enter", Newline::action_name},
    CodeInputBinding{"ctrl-s", Save::action_name},
    CodeInputBinding{"cmd-s", Save::action_name},
    CodeInputBinding{"ctrl-r", Reload::action_name},
    CodeInputBinding{"cmd-r", Reload::action_name},
    CodeInputBinding{"ctrl-w", CloseTab::action_name},
    CodeInputBinding{"cmd-w", CloseTab::action_name},
    CodeInputBinding{"ctrl-tab", NextTab::action_name},
    CodeInputBinding{"ctrl-shift-tab", PrevTab::action_name},
};

}  // namespace

// The view points into the constant array, which lives as long as the program, so a caller may
// keep it.
std::span<const CodeInputBinding> code_input_bindings() {
  return kBindings;
}

vy::Status bind_code_input_keys(ui::App& app) {
  // This type list is separate from the table: a new action with a key has to be added to both. If
  // registering fails, no key is bound.
  vy::Status registered =
      app.register_actions<Backspace, Delete, Left, Right, Up, Down, SelectLeft, SelectRight,
                           SelectUp, SelectDown, SelectAll, Home, End, Paste, Cut, Copy, Newline,
                           Save, Reload, CloseTab, NextTab, PrevTab>();
  if (!registered) return registered;
  std::vector<ui::KeyBindingSpec> specs;
  specs.reserve(kBindings.size());
  for (const CodeInputBinding& binding : kBindings) {
    specs.push_back({std::string(binding.keystroke), std::string(binding.action),
                     std::string(kCodeInputContext)});
  }
  return app.bind_keys(specs);
}

}  // namespace vy::app
