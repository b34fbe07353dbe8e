// Qt input events to framework events, and the input-method protocol over QInputMethodEvent.
#pragma once

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <string>

#include "ui/input.h"
#include "ui/input_handler.h"

namespace vy::ui {
class Window;
}

namespace vy::ui::qt {

Modifiers to_modifiers(Qt::KeyboardModifiers m);
// Nothing for lone modifier keys. With ctrl, alt or cmd the key is named by its Latin meaning
// (keymap.h); the typed text stays the layout's.
std::optional<KeyDownEvent> to_key_down(const QKeyEvent& e);
// The key a US keyboard has at an X11 / xkb key code ("c" for 54), for keys that type something.
std::optional<std::string> us_key_for_scan_code(std::uint32_t scan_code);
// Applies a composition or commit to the window's focused text-input handler.
void apply_input_method_event(Window& window, const QInputMethodEvent& e);
QVariant input_method_query(Window& window, Qt::InputMethodQuery query);
// The framework's input hints as Qt's (a password field: hidden text, sensitive data, no
// prediction, no automatic capitals), and back.
Qt::InputMethodHints to_qt_hints(const InputHints& hints);
InputHints from_qt_hints(Qt::InputMethodHints hints);

}  // namespace vy::ui::qt
