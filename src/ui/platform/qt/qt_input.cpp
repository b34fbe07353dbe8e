/*
 * Translates between Qt's input types and the framework's: key events become keystrokes with
 * optional typed text, and input-method events and queries are carried to and from the window's
 * text-input handler. The handler is fetched from the window on each call and may be null. Text
 * being composed lives in the handler as its marked range, so nothing is kept here between events.
 */
#include "ui/platform/qt/qt_input.h"

#include <QRectF>
#include <QString>
#include <string>
#include <utility>

#include "ui/window.h"

namespace vy::ui::qt {

Modifiers to_modifiers(Qt::KeyboardModifiers m) {
  Modifiers out;
  out.control = m.testFlag(Qt::ControlModifier);
  out.alt = m.testFlag(Qt::AltModifier);
  out.shift = m.testFlag(Qt::ShiftModifier);
  out.super = m.testFlag(Qt::MetaModifier);
  return out;
}

std::optional<std::string> us_key_for_scan_code(std::uint32_t scan_code) {
  // X11 / xkb key codes are evdev codes + 8.
  if (scan_code < 8) return std::nullopt;
  // Each row is a run of consecutive evdev codes from its first number on. Key code 54 gives 54 -
  // 8 = 46, which falls in the row from 43 at index 3: "c".
  static constexpr std::pair<std::uint32_t, const char*> rows[] = {
      {2, "1234567890-="}, {16, "qwertyuiop[]"}, {30, "asdfghjkl;'`"}, {43, "\\zxcvbnm,./"}};
  std::uint32_t code = scan_code - 8;
  for (const auto& [first, keys] : rows) {
    std::size_t n = std::char_traits<char>::length(keys);
    if (code >= first && code < first + n) return std::string(1, keys[code - first]);
  }
  return std::nullopt;
}

// The name comes from the key code where a case or range matches, then from the typed text, then
// from the code read as a character. The typed text is set apart from the name, so a keystroke can
// have a name and no text.
std::optional<KeyDownEvent> to_key_down(const QKeyEvent& e) {
  KeyDownEvent out;
  out.keystroke.modifiers = to_modifiers(e.modifiers());
  out.is_repeat = e.isAutoRepeat();
  int k = e.key();
  std::string key;
  switch (k) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
      return std::nullopt;
    case Qt::Key_Escape:
      key = "escape";
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      key = "enter";
      break;
    case Qt::Key_Tab:
      key = "tab";
      break;
    case Qt::Key_Backtab:  // Shift+Tab arrives as its own key
      key = "tab";
      out.keystroke.modifiers.shift = true;
      break;
    case Qt::Key_Backspace:
      key = "backspace";
      break;
    case Qt::Key_Delete:
      key = "delete";
      break;
    case Qt::Key_Left:
      key = "left";
      break;
    case Qt::Key_Right:
      key = "right";
      break;
    case Qt::Key_Up:
      key = "up";
      break;
    case Qt::Key_Down:
      key = "down";
      break;
    case Qt::Key_Home:
      key = "home";
      break;
    case Qt::Key_End:
      key = "end";
      break;
    case Qt::Key_PageUp:
      key = "pageup";
      break;
    case Qt::Key_PageDown:
      key = "pagedown";
      break;
    case Qt::Key_Insert:
      key = "insert";
      break;
    case Qt::Key_Space:
      key = "space";
      break;
    default:
      // The three ranges rely on Qt numbering these keys consecutively. Letters come out in lower
      // case even with shift held; shift is reported only in the modifiers.
      if (k >= Qt::Key_F1 && k <= Qt::Key_F12) {
        key = "f" + std::to_string(k - Qt::Key_F1 + 1);
      } else if (k >= Qt::Key_A && k <= Qt::Key_Z) {
        key = std::string(1, static_cast<char>('a' + (k - Qt::Key_A)));
      } else if (k >= Qt::Key_0 && k <= Qt::Key_9) {
        key = std::string(1, static_cast<char>('0' + (k - Qt::Key_0)));
      } else if (!e.text().isEmpty() && e.text().at(0).isPrint()) {
        key = e.text().toLower().toStdString();
      } else if (k > 0 && k < 0x110000) {
        // Without printable text, as when ctrl is held, the key code is taken as a Unicode code
        // point. Qt numbers its special keys above that range, so those not named in the switch
        // give no event.
        char32_t c = static_cast<char32_t>(k);
        key = QString::fromUcs4(&c, 1).toLower().toStdString();
      } else {
        return std::nullopt;
      }
  }
  const auto& m = out.keystroke.modifiers;
  // Shortcuts go by the key's Latin meaning. Qt already gives the first Latin layout's key with
  // ctrl when the keymap has one; otherwise (alt, cmd, a keymap of one non-Latin layout) the key's
  // place on a US keyboard gives it.
  bool latin = static_cast<unsigned char>(key[0]) < 0x80;
  // A first UTF-8 byte of 0x80 or more means a non-ASCII name. A Cyrillic letter typed with alt at
  // key code 54 becomes "c"; a key outside the US table keeps its own name.
  if (!latin && (m.control || m.alt || m.super)) {
    if (auto us = us_key_for_scan_code(e.nativeScanCode())) key = *us;
  }
  out.keystroke.key = key;
  QString t = e.text();
  bool printable = !t.isEmpty();
  // A character outside the basic plane arrives as two surrogates, neither printable alone, so
  // they are let through. One control character, such as the carriage return of Enter, rules out
  // the whole text.
  for (QChar c : t) printable = printable && (c.isPrint() || c.isSurrogate());
  // Shift is left out of this test because shifted characters are still typed text.
  if (printable && !m.control && !m.alt && !m.super) out.text = t.toStdString();
  return out;
}

void apply_input_method_event(Window& window, const QInputMethodEvent& e) {
  TextInputHandler* handler = window.input_handler();
  if (!handler) return;
  std::optional<Utf16Range> replace;
  // The replacement is relative to the start of the marked text, else of the selection, else to 0.
  // With that base at 10, a start of -3 and a length of 3 replace 7 to 10.
  if (e.replacementLength() > 0 || e.replacementStart() != 0) {
    auto sel = handler->selected_text_range();
    auto marked = handler->marked_text_range();
    long long base = marked ? static_cast<long long>(marked->start)
                     : sel  ? static_cast<long long>(sel->range.start)
                            : 0;
    long long start = std::max(0LL, base + e.replacementStart());
    replace = Utf16Range{static_cast<std::size_t>(start),
                         static_cast<std::size_t>(start + std::max(0, e.replacementLength()))};
  }
  QString commit = e.commitString();
  QString preedit = e.preeditString();
  bool marked = handler->marked_text_range().has_value();
  // An empty commit still goes through when it has a range to replace, or when the preedit has
  // become empty while text is marked, so the handler hears of a cancelled composition. An event
  // can carry both a commit and a new preedit; the commit goes first.
  if (!commit.isEmpty() || replace || (preedit.isEmpty() && marked)) {
    handler->replace_text_in_range(replace, commit.toStdString());
  }
  if (!preedit.isEmpty()) {
    std::optional<Utf16Range> caret;
    for (const auto& a : e.attributes()) {
      if (a.type == QInputMethodEvent::Cursor) {
        // The caret counts UTF-16 units within the preedit and is held inside it. Without a cursor
        // attribute the handler gets no caret.
        auto at =
            static_cast<std::size_t>(std::clamp<int>(a.start, 0, static_cast<int>(preedit.size())));
        caret = Utf16Range{at, at};
      }
    }
    handler->replace_and_mark_text_in_range(std::nullopt, preedit.toStdString(), caret);
  }
  window.request_redraw();
}

Qt::InputMethodHints to_qt_hints(const InputHints& hints) {
  Qt::InputMethodHints out = Qt::ImhNone;
  if (hints.hidden) out |= Qt::ImhHiddenText;
  if (hints.sensitive) out |= Qt::ImhSensitiveData;
  if (hints.no_prediction) out |= Qt::ImhNoPredictiveText;
  // Nothing of a hidden field is capitalised for the user either.
  if (hints.hidden) out |= Qt::ImhNoAutoUppercase;
  return out;
}

InputHints from_qt_hints(Qt::InputMethodHints hints) {
  // The values fill InputHints by position, so they must follow the order of its fields. The
  // no-capitals hint has no field of its own: to_qt_hints derives it from hidden.
  return {hints.testFlag(Qt::ImhHiddenText), hints.testFlag(Qt::ImhSensitiveData),
          hints.testFlag(Qt::ImhNoPredictiveText)};
}

QVariant input_method_query(Window& window, Qt::InputMethodQuery query) {
  TextInputHandler* handler = window.input_handler();
  // This is answered before the null check, so that a window without a handler says false and not
  // an invalid value.
  if (query == Qt::ImEnabled) return handler != nullptr;
  if (!handler) return {};
  auto sel = handler->selected_text_range();
  switch (query) {
    case Qt::ImCursorRectangle: {
      if (!sel) return {};
      Utf16Range r = sel->range;
      // A reversed selection has its caret at the start: 3 to 8 reversed puts the caret at 3 and
      // the anchor at 8.
      std::size_t caret = sel->reversed ? r.start : r.end;
      auto b = handler->bounds_for_range({caret, caret});
      if (!b) return {};
      // A caret's box may have no width, so it is reported at least one unit wide.
      return QRectF(b->left(), b->top(), std::max(1.f, b->size.width), b->size.height);
    }
    case Qt::ImInputItemClipRectangle: {
      auto b = window.input_handler_bounds();
      if (!b) return {};
      return QRectF(b->left(), b->top(), b->size.width, b->size.height);
    }
    case Qt::ImCursorPosition:
      if (!sel) return {};
      return static_cast<int>(sel->reversed ? sel->range.start : sel->range.end);
    case Qt::ImAnchorPosition:
      if (!sel) return {};
      return static_cast<int>(sel->reversed ? sel->range.end : sel->range.start);
    case Qt::ImSurroundingText: {
      // A hidden field's text never goes to the input method.
      if (handler->input_hints().hidden) return QString();
      Utf16Range adjusted;
      // The text is requested from offset 0 because the cursor and anchor positions above are
      // offsets into the whole text.
      auto t = handler->text_for_range({0, static_cast<std::size_t>(1) << 30}, &adjusted);
      return t ? QString::fromStdString(*t) : QString();
    }
    case Qt::ImCurrentSelection: {
      if (!sel || handler->input_hints().hidden) return QString();
      auto t = handler->text_for_range(sel->range, nullptr);
      return t ? QString::fromStdString(*t) : QString();
    }
    case Qt::ImHints:
      return static_cast<int>(to_qt_hints(handler->input_hints()));
    default:
      return {};
  }
}

}  // namespace vy::ui::qt
