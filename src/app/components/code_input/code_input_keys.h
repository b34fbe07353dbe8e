#pragma once
// The code input's actions (namespace vy_code_input, none with data) and its key map, bound in the
// key context "VyCodeInput" so it applies only while the focus is inside a code input. "cmd" is
// the Super key; ctrl-tab and ctrl-shift-tab have no cmd twins. Nothing else is bound: no tab, no
// shift-home or shift-end, no word-wise moves, no undo.

#include <span>
#include <string_view>

#include "core/support/result.h"
#include "ui/app.h"

namespace vy::app {

namespace vy_code_input {
struct Backspace {
  static constexpr std::string_view action_name = "vy_code_input::Backspace";
};
struct Delete {
  static constexpr std::string_view action_name = "vy_code_input::Delete";
};
struct Left {
  static constexpr std::string_view action_name = "vy_code_input::Left";
};
struct Right {
  static constexpr std::string_view action_name = "vy_code_input::Right";
};
struct Up {
  static constexpr std::string_view action_name = "vy_code_input::Up";
};
struct Down {
  static constexpr std::string_view action_name = "vy_code_input::Down";
};
struct SelectLeft {
  static constexpr std::string_view action_name = "vy_code_input::SelectLeft";
};
struct SelectRight {
  static constexpr std::string_view action_name = "vy_code_input::SelectRight";
};
struct SelectUp {
  static constexpr std::string_view action_name = "vy_code_input::SelectUp";
};
struct SelectDown {
  static constexpr std::string_view action_name = "vy_code_input::SelectDown";
};
struct SelectAll {
  static constexpr std::string_view action_name = "vy_code_input::SelectAll";
};
struct Home {
  static constexpr std::string_view action_name = "vy_code_input::Home";
};
struct End {
  static constexpr std::string_view action_name = "vy_code_input::End";
};
struct Paste {
  static constexpr std::string_view action_name = "vy_code_input::Paste";
};
struct Cut {
  static constexpr std::string_view action_name = "vy_code_input::Cut";
};
struct Copy {
  static constexpr std::string_view action_name = "vy_code_input::Copy";
};
struct Newline {
  static constexpr std::string_view action_name = "vy_code_input::Newline";
};
struct Save {
  static constexpr std::string_view action_name = "vy_code_input::Save";
};
struct Reload {
  static constexpr std::string_view action_name = "vy_code_input::Reload";
};
struct CloseTab {
  static constexpr std::string_view action_name = "vy_code_input::CloseTab";
};
struct NextTab {
  static constexpr std::string_view action_name = "vy_code_input::NextTab";
};
struct PrevTab {
  static constexpr std::string_view action_name = "vy_code_input::PrevTab";
};
}  // namespace vy_code_input

inline constexpr std::string_view kCodeInputContext = "VyCodeInput";

struct CodeInputBinding {
  std::string_view keystroke;
  std::string_view action;
};

// The 29 bindings, in the order they are bound.
std::span<const CodeInputBinding> code_input_bindings();

// Registers the 22 actions and binds the key map; called once at start, after the text input's key
// map and before the review hunks' and the workspace's.
vy::Status bind_code_input_keys(ui::App& app);

}  // namespace vy::app
