#include "app/main/test_hooks.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>

namespace vy::app {
namespace {

bool switched_on(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace

void install_test_hooks(ui::App& app, ui::Window& main_window, std::shared_ptr<AppState> state) {
  if (!switched_on("OSTREL_TEST_CLOSE_AFTER_FIRST_FRAME")) return;
  if (!switched_on("OSTREL_TEST_WAIT_FOR_SECRETS")) state.reset();
  ui::Window* target = &main_window;
  app.set_interval(std::chrono::milliseconds(20),
                   [target, state](ui::App& a) {
                     const auto& windows = a.windows();
                     const bool open =
                         std::any_of(windows.begin(), windows.end(),
                                     [&](const auto& w) { return w.get() == target; });
                     if (!open || (state && !state->credentials->idle())) return;
                     // A drawn window has no redraw pending until something changes.
                     if (!target->needs_redraw()) target->close();
                   })
      .detach();
}

}  // namespace vy::app
