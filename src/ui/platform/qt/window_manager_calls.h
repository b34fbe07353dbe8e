// What a headless window was asked of the window manager (move, resize, maximise), recorded for
// tests instead of done. No Qt types: the test window's header shows it.
#pragma once

#include <vector>

#include "ui/platform.h"

namespace vy::ui {

struct WindowManagerCalls {
  int moves = 0;
  std::vector<ResizeEdge> resizes;
  int maximize_toggles = 0;
  int minimizes = 0;
};

}  // namespace vy::ui
