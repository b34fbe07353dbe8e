#include "app/main/test_hooks.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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

using Clock = std::chrono::steady_clock;

// The beat of the UI thread: each long stretch between two beats is appended to a file, less the
// time the layout dump took in it (a test's request, not a wait of the program's own).
class StallLog {
 public:
  explicit StallLog(const std::filesystem::path& file) : out_(std::fopen(file.c_str(), "a")) {}
  ~StallLog() {
    if (out_ != nullptr) std::fclose(out_);
  }
  StallLog(const StallLog&) = delete;
  StallLog& operator=(const StallLog&) = delete;

  bool open() const { return out_ != nullptr; }
  void excuse(Clock::duration spent) { excused_ += spent; }
  void beat() {
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    const Clock::time_point now = Clock::now();
    const Clock::duration waited = now - last_ - excused_;
    if (waited > std::chrono::milliseconds(12)) {
      std::fprintf(
          out_, "%lld %lld\n",
          static_cast<long long>(duration_cast<microseconds>(now.time_since_epoch()).count()),
          static_cast<long long>(duration_cast<microseconds>(waited).count()));
      std::fflush(out_);
    }
    last_ = now;
    excused_ = {};
  }

 private:
  std::FILE* out_;
  Clock::time_point last_ = Clock::now();
  Clock::duration excused_{};
};

// Answers a request file with the layout of the window's next settled frame.
void install_layout_dump(ui::App& app, ui::Window& main_window, std::filesystem::path file,
                         std::shared_ptr<StallLog> stalls) {
  ui::Window* target = &main_window;
  std::filesystem::path request = file;
  request += ".request";
  app.set_interval(std::chrono::milliseconds(50),
                   [target, file = std::move(file), request = std::move(request),
                    stalls = std::move(stalls)](ui::App& a) {
                     std::error_code error;
                     if (!is_open(a, target) || target->needs_redraw() ||
                         !std::filesystem::exists(request, error)) {
                       return;
                     }
                     const Clock::time_point started = Clock::now();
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
                     if (stalls) stalls->excuse(Clock::now() - started);
                   })
      .detach();
}

std::shared_ptr<StallLog> install_stall_log(ui::App& app, const std::filesystem::path& file) {
  auto log = std::make_shared<StallLog>(file);
  if (!log->open()) return nullptr;
  app.set_interval(std::chrono::milliseconds(4), [log](ui::App&) { log->beat(); }).detach();
  return log;
}

}  // namespace

void install_test_hooks(ui::App& app, ui::Window& main_window, std::shared_ptr<AppState> state) {
  std::shared_ptr<StallLog> stalls;
  if (const char* log = std::getenv("OSTREL_TEST_STALL_LOG"); log != nullptr && *log != 0) {
    stalls = install_stall_log(app, log);
  }
  if (const char* dump = std::getenv("OSTREL_TEST_LAYOUT_DUMP"); dump != nullptr && *dump != 0) {
    install_layout_dump(app, main_window, dump, stalls);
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
