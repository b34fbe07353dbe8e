// The text input's key map.

#include "app/components/text_input/text_input_keys.h"

#include <array>
#include <string>
#include <vector>

namespace vy::app {
namespace {

using namespace vy_text_input;

// Holds the text input's key map as a constant table and installs it in the app: the action types
// are registered first, then each row becomes a key binding limited to the input's key context.
// Select all, copy, paste and cut each have a ctrl and a cmd row, so 20 rows name 16 actions.
constexpr std::array kBindings = {
    TextInputBinding{"backspace", Backspace::action_name},
    TextInputBinding{"delete", Delete::action_name},
    TextInputBinding{"left", Left::action_name},
    TextInputBinding{"right", Right::action_name},
    TextInputBinding{"shift-left", SelectLeft::action_name},
    TextInputBinding{"shift-right", SelectRight::action_name},
    TextInputBinding{"home", Home::action_name},
    TextInputBinding{"end", End::action_name},
    TextInputBinding{"ctrl-a", SelectAll::action_name},
    TextInputBinding{"cmd-a", SelectAll::action_name},
    TextInputBinding{"ctrl-c", Copy::action_name},
    TextInputBinding{"cmd-c", Copy::action_name},
    TextInputBinding{"ctrl-v", Paste::action_name},
    TextInputBinding{"cmd-v", Paste::action_name},
    TextInputBinding{"ctrl-x", Cut::action_name},
    TextInputBinding{"cmd-x", Cut::action_name},
    TextInputBinding{"enter", Submit::action_name},
    TextInputBinding{"up", NavigateUp::action_name},
    TextInputBinding{"down", NavigateDown::action_name},
    TextInputBinding{"escape", Dismiss::action_name},
};

}  // namespace

// The span views the constant table, so it stays valid for the whole run.
std::span<const TextInputBinding> text_input_bindings() {
  return kBindings;
}

vy::Status bind_text_input_keys(ui::App& app) {
  // This list is separate from the table: an action newly named in a row has to be added here too.
  vy::Status registered =
      app.register_actions<Backspace, Delete, Left, Right, SelectLeft, SelectRight, SelectAll, Home,
                           End, Paste, Cut, Copy, Submit, NavigateUp, NavigateDown, Dismiss>();
  // A failed registration is returned before any key is bound.
  if (!registered) return registered;
  std::vector<ui::KeyBindingSpec> specs;
  specs.reserve(kBindings.size());
  for (const TextInputBinding& binding : kBindings) {
    specs.push_back({std::string(binding.keystroke), std::string(binding.action),
                     std::string(kTextInputContext)});
  }
  return app.bind_keys(specs);
}

}  // namespace vy::app
