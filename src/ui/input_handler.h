// The text-input protocol between the input method and the focused text field. Ranges are UTF-16
// code-unit offsets into the field's text, as input methods count.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "ui/geometry.h"

namespace vy::ui {

class Window;
class App;

struct Utf16Range {
  std::size_t start = 0, end = 0;
  friend bool operator==(const Utf16Range&, const Utf16Range&) = default;
};

struct Utf16Selection {
  Utf16Range range;
  bool reversed = false;
};

// What the input method is told about a field. A password field is hidden (the input method shows
// no text of its own for it) and sensitive (nothing typed is learnt or stored), with no prediction;
// the surrounding text is not offered for a hidden field.
struct InputHints {
  bool hidden = false;
  bool sensitive = false;
  bool no_prediction = false;
  friend bool operator==(const InputHints&, const InputHints&) = default;
};

class TextInputHandler {
 public:
  virtual ~TextInputHandler() = default;
  virtual std::optional<std::string> text_for_range(Utf16Range range, Utf16Range* adjusted) = 0;
  virtual std::optional<Utf16Selection> selected_text_range() = 0;
  virtual std::optional<Utf16Range> marked_text_range() = 0;
  virtual void unmark_text() = 0;
  // Replaces the range (or the marked text, else the selection, when absent) with text.
  virtual void replace_text_in_range(std::optional<Utf16Range> range, const std::string& text) = 0;
  // As above, then marks the inserted text as a composition; new_selected is relative to it.
  virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range,
                                              const std::string& text,
                                              std::optional<Utf16Range> new_selected) = 0;
  virtual std::optional<Bounds> bounds_for_range(Utf16Range range) = 0;
  virtual std::optional<std::size_t> character_index_for_point(Point p) = 0;
  virtual InputHints input_hints() const { return {}; }
};

}  // namespace vy::ui
