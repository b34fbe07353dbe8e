#include "app/main/test_hooks.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>

namespace vy::app {

void install_test_hooks(ui::App& app, ui::Window& main_window) {
  const char* close_after_frame = std::getenv("OSTREL_TEST_CLOSE_AFTER_FIRST_FRAME");
  if (close_after_frame == nullptr || std::string_view(close_after_frame) != "1") return;
  ui::Window* target = &main_window;
  app.set_interval(std::chrono::milliseconds(20),
                   [target](ui::App& a) {
                     const auto& windows = a.windows();
                     const bool open =
                         std::any_of(windows.begin(), windows.end(),
                                     [&](const auto& w) { return w.get() == target; });
                     // A drawn window has no redraw pending until something changes.
                     if (open && !target->needs_redraw()) target->close();
                   })
      .detach();
}

}  // namespace vy::app
