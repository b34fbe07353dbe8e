// Qt input events to framework events, and the input-method protocol over QInputMethodEvent.
#pragma once

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QVariant>
#include <optional>

#include "ui/input.h"

namespace vy::ui {
class Window;
}

namespace vy::ui::qt {

Modifiers to_modifiers(Qt::KeyboardModifiers m);
// Nothing for lone modifier keys.
std::optional<KeyDownEvent> to_key_down(const QKeyEvent& e);
// Applies a composition or commit to the window's focused text-input handler.
void apply_input_method_event(Window& window, const QInputMethodEvent& e);
QVariant input_method_query(Window& window, Qt::InputMethodQuery query);

}  // namespace vy::ui::qt
