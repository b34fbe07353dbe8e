#pragma once
// A custom element that paints text of its own (a field's content or placeholder) says what it
// painted, so that the layout dump can report that text like any other.

#include <string>

#include "ui/geometry.h"

namespace vy::ui {

class PaintedText {
 public:
  virtual ~PaintedText() = default;
  // The text of the last paint, the box its lines covered and how many there were (0: none).
  virtual const std::string& painted_text() const = 0;
  virtual Bounds painted_box() const = 0;
  virtual int painted_lines() const = 0;
};

}  // namespace vy::ui
