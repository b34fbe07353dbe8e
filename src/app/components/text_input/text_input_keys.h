#pragma once
// The text input's actions (namespace vy_text_input, none with data) and its key map, bound in the
// key context "VyTextInput" so it applies only while the focus is inside a text input. "cmd" is
// the Super key. Enter submits; up, down and escape go to the owner as events and never move the
// caret. Nothing else is bound: no shift-home, shift-end, shift-up or shift-down, no tab, no
// word-wise moves, no undo.

#include <span>
#include <string_view>

#include "core/support/result.h"
#include "ui/app.h"

namespace vy::app {

namespace vy_text_input {
struct Backspace {
  static constexpr std::string_view action_name = "vy_text_input::Backspace";
};
struct Delete {
  static constexpr std::string_view action_name = "vy_text_input::Delete";
};
struct Left {
  static constexpr std::string_view action_name = "vy_text_input::Left";
};
struct Right {
  static constexpr std::string_view action_name = "vy_text_input::Right";
};
struct SelectLeft {
  static constexpr std::string_view action_name = "vy_text_input::SelectLeft";
};
struct SelectRight {
  static constexpr std::string_view action_name = "vy_text_input::SelectRight";
};
struct SelectAll {
  static constexpr std::string_view action_name = "vy_text_input::SelectAll";
};
struct Home {
  static constexpr std::string_view action_name = "vy_text_input::Home";
};
struct End {
  static constexpr std::string_view action_name = "vy_text_input::End";
};
struct Paste {
  static constexpr std::string_view action_name = "vy_text_input::Paste";
};
struct Cut {
  static constexpr std::string_view action_name = "vy_text_input::Cut";
};
struct Copy {
  static constexpr std::string_view action_name = "vy_text_input::Copy";
};
struct Submit {
  static constexpr std::string_view action_name = "vy_text_input::Submit";
};
struct NavigateUp {
  static constexpr std::string_view action_name = "vy_text_input::NavigateUp";
};
struct NavigateDown {
  static constexpr std::string_view action_name = "vy_text_input::NavigateDown";
};
struct Dismiss {
  static constexpr std::string_view action_name = "vy_text_input::Dismiss";
};
}  // namespace vy_text_input

inline constexpr std::string_view kTextInputContext = "VyTextInput";

struct TextInputBinding {
  std::string_view keystroke;
  std::string_view action;
};

// The 20 bindings, in the order they are bound.
std::span<const TextInputBinding> text_input_bindings();

// Registers the 16 actions and binds the key map; the first key map bound at start.
vy::Status bind_text_input_keys(ui::App& app);

}  // namespace vy::app
