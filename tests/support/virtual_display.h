#pragma once
// VirtualDisplay: an X server of the test's own (Xvfb on a free display number it picks itself,
// -displayfd) with no window manager, so programs under test draw their windows where tests can
// read them back. Besides the server it holds one X connection of the test for what xdotool cannot
// do: reading a window's pixels and asking a window to close as a window manager would
// (WM_DELETE_WINDOW). A failure to start is reported to GoogleTest and leaves name() empty.
//
//   vy::test::VirtualDisplay display;
//   ... start a program with DISPLAY=display.name() ...
//   vy::test::Rgb corner = display.pixel(window, 5, 5);

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_workspace.h"

namespace vy::test {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;

  bool operator==(const Rgb&) const = default;
  // 0xRRGGBB, as the theme palettes write colours.
  static Rgb of(std::uint32_t hex) {
    return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
            static_cast<std::uint8_t>(hex)};
  }
};

// "#rrggbb", for failure messages.
std::string to_string(const Rgb& colour);
// Each channel within `tolerance` of the other's.
bool near(const Rgb& a, const Rgb& b, int tolerance = 2);

// A window's pixels read at one moment, row after row.
struct WindowImage {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;

  bool empty() const { return pixels.empty(); }
  Rgb at(int x, int y) const { return pixels.at(static_cast<std::size_t>(y) * width + x); }
};

struct WindowSize {
  int width = 0, height = 0;
  bool operator==(const WindowSize&) const = default;
};

using XWindowId = unsigned long;

struct VirtualDisplayOptions {
  int width = 1600, height = 1000;
  std::chrono::milliseconds start_limit{60000};
};

class VirtualDisplay {
 public:
  explicit VirtualDisplay(VirtualDisplayOptions options = {});
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":<number>", the value of DISPLAY for the programs to run on it; empty when it did not start.
  const std::string& name() const { return name_; }

  // The top-level windows that are mapped, whose title is `title` and, when given, whose
  // _NET_WM_PID is `pid`.
  std::vector<XWindowId> find_windows(const std::string& title, std::optional<pid_t> pid = {});
  // The window's inner size; nullopt when it is gone.
  std::optional<WindowSize> window_size(XWindowId window);
  // The window's pixels; empty when it is gone or not viewable.
  WindowImage capture(XWindowId window);
  // The pixels of the part at x, y of that size (clipped to the window).
  WindowImage capture(XWindowId window, int x, int y, int width, int height);
  // Sends WM_DELETE_WINDOW, the close request of a window manager; false when the window is gone.
  bool request_close(XWindowId window);

 private:
  TempWorkspace folder_{"vy-xvfb"};
  std::string name_;
  pid_t pid_ = -1;
  void* connection_ = nullptr;  // the test's Display*
};

}  // namespace vy::test
