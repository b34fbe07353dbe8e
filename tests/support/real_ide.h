#pragma once
// RealIde: the real program of the build (bin/ostrel) run on a VirtualDisplay against a state
// folder of the test's own (OSTREL_STATE_DIR), driven as a user would with xdotool: keys, typing,
// clicks and drags at window coordinates (there is no window manager, so the window is where the
// program put it and coordinates are relative to it), and watched through what it leaves behind:
// the window's pixels, app-kv.json, crash.log and the exit status. Every wait polls a condition up
// to one long limit (a parameter), so a loaded machine only makes the test slower.
//
//   vy::test::VirtualDisplay display;
//   vy::test::RealIdeOptions options;
//   options.state_dir = ws.path("state");
//   vy::test::RealIde ide(display, options);
//   ASSERT_TRUE(ide.wait_for_window()) << ide.output();
//   ide.key("ctrl+p");
//   ASSERT_TRUE(ide.wait_until([&] { return ide.pixel(100, 450) != before; }));
//   ide.close_window();
//   EXPECT_EQ(ide.wait_exit(), 0);
//
// Beside it, programs of the build it talks to: FakePortalProgram runs vy_fake_portal on a
// PrivateBus, for folder picks that go to the desktop portal; ModelScriptProgram runs
// vy_model_script_server, a model service playing a script on a loopback port.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/background_process.h"
#include "support/virtual_display.h"

namespace vy::test {

struct RealIdeOptions {
  std::filesystem::path state_dir;  // OSTREL_STATE_DIR
  // Entries app-kv.json holds at the start (written over the file when not empty).
  std::map<std::string, std::string> stored;
  std::vector<std::string> args;  // after the program's name
  std::filesystem::path cwd;      // the working folder; empty: the test's
  // The session bus the program talks to (DBUS_SESSION_BUS_ADDRESS); none: an address where no
  // bus listens, so nothing of the machine's desktop is reached.
  std::optional<std::string> bus_address;
  BackgroundProcess::Env env;  // applied last
  // The limit of every wait (the window, a condition, the exit).
  std::chrono::milliseconds limit{120000};
  std::filesystem::path program;  // empty: bin/ostrel of the build
};

// One element of the window's last settled frame, as the program describes it on request
// (ui/layout_dump.h): a div with an id, or a text.
struct LaidOut {
  std::string id;    // a div's global id; empty for a text
  std::string text;  // a text element's text
  float x = 0, y = 0, w = 0, h = 0;
  int lines = 0;     // a text's visual lines
  bool cut = false;  // a text cut with "…"
  bool is_text() const { return id.empty(); }
  float right() const { return x + w; }
  float bottom() const { return y + h; }
};

struct WindowLayout {
  std::vector<LaidOut> elements;
  // The first div whose global id is `id` or ends with "/" + id.
  const LaidOut* div(const std::string& id) const;
  // The texts inside the div's box (their boxes within it, half a pixel of slack).
  std::vector<const LaidOut*> texts_in(const LaidOut& box) const;
  // The first text equal to `text`.
  const LaidOut* text(const std::string& text) const;
};

class RealIde {
 public:
  RealIde(VirtualDisplay& display, RealIdeOptions options);

  // Waits until the program's main window is mapped and shows a drawn frame; false (with the
  // reason in failure()) when the program ended or the limit passed first.
  bool wait_for_window();
  XWindowId window() const { return window_; }
  pid_t pid() const { return process_->pid(); }
  const std::string& failure() const { return failure_; }

  // xdotool key names, "+" between the keys of a chord: "ctrl+p", "Escape", "Return".
  bool key(const std::string& keys);
  bool type(const std::string& text);
  // A press and release of the button (1 left, 3 right) at window coordinates.
  bool click(int x, int y, int button = 1);
  // A left press at `from`, the pointer moved to `to` in `steps` steps, the release there.
  bool drag(int from_x, int from_y, int to_x, int to_y, int steps = 8);
  // Moves the pointer to window coordinates without pressing.
  bool hover(int x, int y);
  std::optional<WindowSize> window_size();
  // Resizes the window and waits until the server reports the size.
  bool resize(WindowSize size);

  // Asks the program for the laid-out elements of its next settled frame and waits for them;
  // nullopt (with the reason in failure()) when no answer came within the limit.
  std::optional<WindowLayout> layout();

  WindowImage capture();
  // The pixel at window coordinates; black outside the window.
  Rgb pixel(int x, int y);
  // Polls `condition` until it holds or the limit passes.
  bool wait_until(const std::function<bool()>& condition);

  // Asks the window to close as a window manager would.
  bool close_window();
  // Sends the program a signal (SIGTERM, SIGINT).
  void signal(int sig) { process_->signal(sig); }
  // Waits for the end: the exit status, or -1 when the program was killed or outlived the limit.
  int wait_exit();
  bool exited() { return process_->exited(); }
  std::string output() const { return process_->output(); }

  std::filesystem::path state_path(const std::string& name) const;
  // A value of app-kv.json; nullopt when the file or the key is missing or the file is unreadable.
  std::optional<std::string> stored(const std::string& key) const;
  // Polls app-kv.json until `key` holds `value`.
  bool wait_for_stored(const std::string& key, const std::string& value);
  // The whole of crash.log, empty when there is none.
  std::string crash_log() const;

  std::chrono::milliseconds limit() const { return options_.limit; }

 private:
  bool xdotool(std::vector<std::string> args);

  VirtualDisplay& display_;
  RealIdeOptions options_;
  std::unique_ptr<BackgroundProcess> process_;
  XWindowId window_ = 0;
  std::string failure_;
  std::filesystem::path layout_file_;
  int layout_requests_ = 0;
};

class FakePortalProgram {
 public:
  // vy_fake_portal on the bus, recording each call to `record` and answering as `answer` says
  // ("--answer", "file:///…" or "--cancel").
  FakePortalProgram(const std::string& bus_address, const std::filesystem::path& record,
                    std::vector<std::string> answer,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(60000));

  // Waits until it serves the bus.
  bool wait_until_serving();
  // The record's lines, one per call so far.
  std::vector<std::string> calls() const;
  // Polls the record until it holds `count` calls.
  bool wait_for_calls(std::size_t count);
  std::string output() const { return process_.output(); }

 private:
  std::filesystem::path record_;
  std::chrono::milliseconds limit_;
  BackgroundProcess process_;
};

class ModelScriptProgram {
 public:
  // Serves `script` (the JSON text of vy_model_script_server's turns) with the given flags
  // ("--wire", "gateway"); the script is kept in a temp file of the object's own.
  ModelScriptProgram(const std::string& script, std::vector<std::string> flags = {},
                     std::chrono::milliseconds limit = std::chrono::milliseconds(60000));

  // The base URL it printed; empty when it did not start (output() says why).
  const std::string& url() const { return url_; }
  std::string output() const { return process_->output(); }
  BackgroundProcess& process() { return *process_; }

 private:
  TempWorkspace folder_{"vy-model-script"};
  std::unique_ptr<BackgroundProcess> process_;
  std::string url_;
};

}  // namespace vy::test
