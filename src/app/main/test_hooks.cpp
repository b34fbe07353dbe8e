#include "app/main/test_hooks.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "ui/layout_dump.h"

namespace vy::app {
namespace {

bool switched_on(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string_view(value) == "1";
}

bool is_open(const ui::App& app, const ui::Window* window) {
  const auto& windows = app.windows();
  return std::any_of(windows.begin(), windows.end(),
                     [&](const auto& w) { return w.get() == window; });
}

// Answers a request file with the layout of the window's next settled frame.
void install_layout_dump(ui::App& app, ui::Window& main_window, std::filesystem::path file) {
  ui::Window* target = &main_window;
  std::filesystem::path request = file;
  request += ".request";
  app.set_interval(std::chrono::milliseconds(50),
                   [target, file = std::move(file), request = std::move(request)](ui::App& a) {
                     std::error_code error;
                     if (!is_open(a, target) || target->needs_redraw() ||
                         !std::filesystem::exists(request, error)) {
                       return;
                     }
                     std::string token;
                     {
                       std::ifstream in(request);
                       std::getline(in, token);
                     }
                     std::string text = "{\"request\":\"";
                     for (const char c : token) {
                       if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') text += c;
                     }
                     text += "\"}\n" + ui::describe_layout(*target);
                     std::filesystem::path partial = file;
                     partial += ".partial";
                     {
                       std::ofstream out(partial, std::ios::binary | std::ios::trunc);
                       out << text;
                     }
                     std::filesystem::rename(partial, file, error);
                     std::filesystem::remove(request, error);
                   })
      .detach();
}

}  // namespace

void install_test_hooks(ui::App& app, ui::Window& main_window, std::shared_ptr<AppState> state) {
  if (const char* dump = std::getenv("OSTREL_TEST_LAYOUT_DUMP"); dump != nullptr && *dump != 0) {
    install_layout_dump(app, main_window, dump);
  }
  if (switched_on("OSTREL_TEST_EXIT_AFTER_FIRST_PAINT")) {
    // Printed as the first paint ends. Not from a task posted meanwhile: the window system's
    // events queued by then run first, and on X that is a second paint of the window, which waits
    // for the server to take the first frame's pixels.
    main_window
        .after_paint([](ui::Window&) {
          std::fputs("first frame painted\n", stdout);
          std::fflush(stdout);
          std::_Exit(0);
        })
        .detach();
  }
  if (!switched_on("OSTREL_TEST_CLOSE_AFTER_FIRST_FRAME")) return;
  if (!switched_on("OSTREL_TEST_WAIT_FOR_SECRETS")) state.reset();
  ui::Window* target = &main_window;
  app.set_interval(std::chrono::milliseconds(20),
                   [target, state](ui::App& a) {
                     if (!is_open(a, target) || (state && !state->credentials->idle())) return;
                     // A drawn window has no redraw pending until something changes.
                     if (!target->needs_redraw()) target->close();
                   })
      .detach();
}

}  // namespace vy::app
