// Mouse and key events delivered by a window, in window coordinates (logical pixels).
#pragma once

#include <string>

#include "core/support/result.h"
#include "ui/geometry.h"

namespace vy::ui {

struct Modifiers {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool super = false;  // the "cmd" of keystrokes
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class MouseButton { Left, Right, Middle };

struct MouseDownEvent {
  MouseButton button = MouseButton::Left;
  Point position;
  Modifiers modifiers;
  int click_count = 1;
};
struct MouseUpEvent {
  MouseButton button = MouseButton::Left;
  Point position;
  Modifiers modifiers;
};
struct MouseMoveEvent {
  Point position;
  Modifiers modifiers;
  bool left_pressed = false;
};
struct ScrollWheelEvent {
  Point position;
  Modifiers modifiers;
  // Either whole lines (a notch of a wheel) or pixels (touchpads); positive y scrolls the content
  // up (towards the end of the list), as dragging the content with a finger upwards.
  bool in_lines = true;
  Point delta;
  Point pixel_delta(float line_height) const {
    return in_lines ? Point{delta.x * line_height, delta.y * line_height} : delta;
  }
};

// "ctrl-shift-tab", "cmd-p", "alt-j", "escape", "shift-left". Keys are lower case; "cmd", "super"
// and "win" are the Super modifier.
struct Keystroke {
  Modifiers modifiers;
  std::string key;
  static vy::Result<Keystroke> parse(std::string_view text);
  std::string to_string() const;
  friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

struct KeyDownEvent {
  Keystroke keystroke;
  std::string text;  // what the key types, empty for non-printing keys and with ctrl/alt/super
  bool is_repeat = false;
};

}  // namespace vy::ui
