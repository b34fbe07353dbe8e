/*
 * Launches the built program with a controlled environment, drives it through xdotool and observes
 * it through window captures and files. wait_for_window() has to succeed first, because input,
 * captures and resizing all use the window id it finds. Layout queries are a file exchange: a
 * numbered request goes out and the answer is polled for under the same number. The two helper
 * programs further down follow the same pattern of starting a process and polling its output or
 * record.
 */
#include "support/real_ide.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/run_command.h"
#include "support/test_dirs.h"

namespace vy::test {

namespace {

// A file that is missing or cannot be opened reads as empty text, so pollers can call this before
// the file exists.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A drawn frame has more than one colour; a mapped window Qt has not painted yet is one plain
// colour.
bool looks_drawn(const WindowImage& image) {
  if (image.empty()) return false;
  const Rgb first = image.at(0, 0);
  // Sampling every seventh pixel both ways keeps polling cheap: an 800x600 window needs 115 * 86 =
  // 9890 reads instead of 480000. A difference lying wholly between the sampled points goes
  // unnoticed.
  for (int y = 0; y < image.height; y += 7) {
    for (int x = 0; x < image.width; x += 7) {
      if (image.at(x, y) != first) return true;
    }
  }
  return false;
}

}  // namespace

// The program is started here, so everything it reads at startup must be in place before the last
// statement. The display is held by reference and has to outlive this object.
RealIde::RealIde(VirtualDisplay& display, RealIdeOptions options)
    : display_(display), options_(std::move(options)) {
  if (options_.program.empty())
    options_.program = std::filesystem::path(VY_BINARY_DIR) / "bin/ostrel";
  std::vector<std::string> argv = {options_.program.string()};
  argv.insert(argv.end(), options_.args.begin(), options_.args.end());
  BackgroundProcess::Env env = {
      {"DISPLAY", display_.name()},
      {"QT_QPA_PLATFORM", "xcb"},
      // One window pixel is one X pixel, whatever the machine's settings.
      {"QT_ENABLE_HIGHDPI_SCALING", "0"},
      {"QT_SCALE_FACTOR", std::nullopt},
      {"QT_SCREEN_SCALE_FACTORS", std::nullopt},
      {"NO_AT_BRIDGE", "1"},
      {"OSTREL_STATE_DIR", options_.state_dir.string()},
      {"OSTREL_TEST_CLOSE_AFTER_FIRST_FRAME", std::nullopt},
      {"OSTREL_LOG", std::nullopt},
      {"NO_COLOR", "1"},
      {"DBUS_SESSION_BUS_ADDRESS",
       options_.bus_address.value_or("unix:path=/nonexistent/vy-no-bus")},
  };
  // Beside the state folder, not in it: the layout of a frame, whenever the test asks.
  layout_file_ = options_.state_dir.string() + ".layout";
  env.push_back({"OSTREL_TEST_LAYOUT_DUMP", layout_file_.string()});
  for (const auto& entry : options_.env) env.push_back(entry);
  // Becomes a file such as {"entries":{"theme":"dark"}}, the shape stored() reads back. With no
  // entries, neither the folder nor the file is touched here.
  if (!options_.stored.empty()) {
    std::filesystem::create_directories(options_.state_dir);
    std::ofstream(state_path("app-kv.json"), std::ios::binary | std::ios::trunc)
        << nlohmann::json{{"entries", options_.stored}}.dump();
  }
  process_ = std::make_unique<BackgroundProcess>(argv, env, options_.cwd);
}

// There are two waits in turn, first for the window and then for a drawn frame, each with the full
// limit, so the call can take about twice options_.limit.
bool RealIde::wait_for_window() {
  const pid_t pid = process_->pid();
  const bool mapped = poll_until(
      [&] {
        // An early exit also ends the poll, so a crash is reported at once; window_ still being 0
        // is what tells it from success.
        if (process_->exited()) return true;
        const auto found = display_.find_windows("Ostrel", pid);
        if (!found.empty()) window_ = found.front();
        return window_ != 0;
      },
      options_.limit);
  if (window_ == 0) {
    failure_ = mapped ? "the program ended before its window showed" : "no window within the limit";
    return false;
  }
  if (!wait_until([&] { return looks_drawn(display_.capture(window_)); })) {
    failure_ = "the window showed no drawn frame within the limit";
    return false;
  }
  return true;
}

// Each call runs one xdotool process, and failure_ is overwritten only when it fails, so an older
// reason can remain after a success.
bool RealIde::xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  CommandOptions run;
  run.env = {{"DISPLAY", display_.name()}};
  run.timeout = options_.limit;
  const CommandResult result = run_command(args, run);
  if (!result.ok()) failure_ = "xdotool failed: " + result.err;
  return result.ok();
}

bool RealIde::key(const std::string& keys) {
  // Without a window manager nothing else hands the window the keyboard focus, so it is set in the
  // same command as the keys.
  return xdotool({"windowfocus", std::to_string(window_), "key", "--clearmodifiers", keys});
}

bool RealIde::type(const std::string& text) {
  // The "--" ends option parsing, so text such as "-5" is typed and not taken for a flag.
  return xdotool({"windowfocus", std::to_string(window_), "type", "--clearmodifiers", "--", text});
}

bool RealIde::click(int x, int y, int button) {
  return xdotool({"mousemove", "--window", std::to_string(window_), std::to_string(x),
                  std::to_string(y), "click", std::to_string(button)});
}

bool RealIde::hover(int x, int y) {
  return xdotool(
      {"mousemove", "--window", std::to_string(window_), std::to_string(x), std::to_string(y)});
}

// Press, moves and release go into one xdotool command. Points are interpolated in integers and
// truncated: x from 10 to 20 in 8 steps visits 11, 12, 13, 15, 16, 17, 18 and 20. The last step
// always lands exactly on the target.
bool RealIde::drag(int from_x, int from_y, int to_x, int to_y, int steps) {
  const std::string window = std::to_string(window_);
  std::vector<std::string> args = {
      "mousemove", "--window", window, std::to_string(from_x), std::to_string(from_y),
      "mousedown", "1"};
  // With zero steps there would be no move at all, and the button would be released where it was
  // pressed.
  steps = std::max(steps, 1);
  for (int i = 1; i <= steps; ++i) {
    args.insert(args.end(), {"mousemove", "--window", window,
                             std::to_string(from_x + (to_x - from_x) * i / steps),
                             std::to_string(from_y + (to_y - from_y) * i / steps)});
  }
  args.insert(args.end(), {"mouseup", "1"});
  return xdotool(std::move(args));
}

std::optional<WindowSize> RealIde::window_size() {
  return display_.window_size(window_);
}

bool RealIde::resize(WindowSize size) {
  if (!xdotool({"windowsize", std::to_string(window_), std::to_string(size.width),
                std::to_string(size.height)})) {
    return false;
  }
  // xdotool may return before the new size is in effect, so the size is polled. An unavailable
  // size compares unequal and the wait goes on.
  return wait_until([&] { return window_size() == size; });
}

// A suffix counts only at a slash: "list" matches "root/list", where the character before it is
// '/', but not "root/playlist", where it is 'y'. The returned pointer refers into elements and is
// valid only while that vector is unchanged.
const LaidOut* WindowLayout::div(const std::string& id) const {
  for (const LaidOut& e : elements) {
    if (e.is_text()) continue;
    const std::string& g = e.id;
    if (g == id || (g.size() > id.size() && g.ends_with(id) && g[g.size() - id.size() - 1] == '/'))
      return &e;
  }
  return nullptr;
}

std::vector<const LaidOut*> WindowLayout::texts_in(const LaidOut& box) const {
  constexpr float kSlack = 0.5f;
  std::vector<const LaidOut*> out;
  for (const LaidOut& e : elements) {
    if (!e.is_text() || e.w <= 0 || e.h <= 0) continue;
    if (e.x >= box.x - kSlack && e.y >= box.y - kSlack && e.right() <= box.right() + kSlack &&
        e.bottom() <= box.bottom() + kSlack) {
      out.push_back(&e);
    }
  }
  return out;
}

// The whole string has to match, including case and spaces; a text containing the wanted words
// does not count.
const LaidOut* WindowLayout::text(const std::string& text) const {
  for (const LaidOut& e : elements) {
    if (e.is_text() && e.text == text) return &e;
  }
  return nullptr;
}

// Each request carries a fresh number, so the answer to an earlier one, still lying in the file,
// cannot be mistaken for this one.
std::optional<WindowLayout> RealIde::layout() {
  const std::string token = "layout-" + std::to_string(++layout_requests_);
  // The suffixes extend the file name: for a state folder "state" the files are "state.layout",
  // "state.layout.request" and "state.layout.request.partial", all in one directory, where a
  // rename replaces the target in a single step.
  std::filesystem::path request = layout_file_;
  request += ".request";
  // Whole or not at all: the program polls for the request and would read a file being written
  // as an empty token, answer that and remove the request.
  std::filesystem::path written = request;
  written += ".partial";
  std::ofstream(written, std::ios::binary | std::ios::trunc) << token << "\n";
  std::error_code error;
  std::filesystem::rename(written, request, error);
  // The first line is compared byte for byte, so the program has to write it in exactly this form,
  // without spaces.
  const std::string head = "{\"request\":\"" + token + "\"}";
  std::string text;
  if (!wait_until([&] {
        text = file_text(layout_file_);
        return text.starts_with(head + "\n");
      })) {
    failure_ = "no layout within the limit";
    return std::nullopt;
  }
  WindowLayout layout;
  std::istringstream lines(text.substr(head.size() + 1));
  for (std::string line; std::getline(lines, line);) {
    // With exceptions off, a malformed line gives a discarded value, which is not an object, so it
    // is skipped and the rest are still read.
    const nlohmann::json item = nlohmann::json::parse(line, nullptr, false);
    if (!item.is_object()) continue;
    LaidOut e;
    // Filling id only for divs is what makes is_text() work, since it tests for an empty id.
    if (item.contains("div")) {
      e.id = item["div"].get<std::string>();
    } else {
      e.text = item.value("text", std::string());
      e.lines = item.value("lines", 0);
      e.cut = item.value("cut", false);
    }
    e.x = item.value("x", 0.f);
    e.y = item.value("y", 0.f);
    e.w = item.value("w", 0.f);
    e.h = item.value("h", 0.f);
    layout.elements.push_back(std::move(e));
  }
  return layout;
}

WindowImage RealIde::capture() {
  return display_.capture(window_);
}

Rgb RealIde::pixel(int x, int y) {
  // Asks for a single pixel instead of the whole window, which keeps polling a colour light.
  const WindowImage image = display_.capture(window_, x, y, 1, 1);
  return image.empty() ? Rgb{} : image.at(0, 0);
}

bool RealIde::wait_until(const std::function<bool()>& condition) {
  return poll_until(condition, options_.limit);
}

// This only sends the request; wait_exit() tells whether the program acted on it.
bool RealIde::close_window() {
  return display_.request_close(window_);
}

int RealIde::wait_exit() {
  return process_->wait_exit(options_.limit);
}

std::filesystem::path RealIde::state_path(const std::string& name) const {
  return options_.state_dir / name;
}

// The file is read afresh on each call. One caught half written fails to parse and gives nullopt,
// so wait_for_stored() simply tries again.
std::optional<std::string> RealIde::stored(const std::string& key) const {
  const nlohmann::json file =
      nlohmann::json::parse(file_text(state_path("app-kv.json")), nullptr, false);
  if (!file.is_object()) return std::nullopt;
  const auto entries = file.find("entries");
  if (entries == file.end() || !entries->is_object()) return std::nullopt;
  const auto value = entries->find(key);
  if (value == entries->end() || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

bool RealIde::wait_for_stored(const std::string& key, const std::string& value) {
  return wait_until([&] { return stored(key) == value; });
}

std::string RealIde::crash_log() const {
  return file_text(state_path("crash.log"));
}

// The process starts in the initializer list, so its arguments are assembled by a lambda called on
// the spot. The answer flags follow the record path.
FakePortalProgram::FakePortalProgram(const std::string& bus_address,
                                     const std::filesystem::path& record,
                                     std::vector<std::string> answer,
                                     std::chrono::milliseconds limit)
    : record_(record),
      limit_(limit),
      process_(
          [&] {
            std::vector<std::string> argv = {
                (std::filesystem::path(VY_BINARY_DIR) / "bin/vy_fake_portal").string(), "--record",
                record.string()};
            argv.insert(argv.end(), answer.begin(), answer.end());
            return argv;
          }(),
          {{"DBUS_SESSION_BUS_ADDRESS", bus_address}}) {}

bool FakePortalProgram::wait_until_serving() {
  return process_.wait_for_output("vy_fake_portal: serving", limit_);
}

// A last line without a newline is counted too, so a call may appear while its record is still
// being written.
std::vector<std::string> FakePortalProgram::calls() const {
  std::vector<std::string> lines;
  std::istringstream text(file_text(record_));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

bool FakePortalProgram::wait_for_calls(std::size_t count) {
  // More calls than asked for also satisfy the wait; a test that needs an exact number must check
  // calls() itself.
  return poll_until([&] { return calls().size() >= count; }, limit_);
}

ModelScriptProgram::ModelScriptProgram(const std::string& script, std::vector<std::string> flags,
                                       std::chrono::milliseconds limit) {
  std::vector<std::string> argv = {
      (std::filesystem::path(VY_BINARY_DIR) / "bin/vy_model_script_server").string()};
  argv.insert(argv.end(), flags.begin(), flags.end());
  // The script must be on disk before the process starts, and its path goes after the flags.
  // folder_ is declared before process_, so it is destroyed after it.
  argv.push_back(folder_.write_file("script.json", script).string());
  process_ = std::make_unique<BackgroundProcess>(argv);
  // Waiting for the newline ensures the URL line is complete before it is cut out. Other output,
  // or none within the limit, leaves url_ empty.
  if (process_->wait_for_output("\n", limit)) {
    const std::string printed = process_->output();
    if (printed.starts_with("http://")) url_ = printed.substr(0, printed.find('\n'));
  }
}

}  // namespace vy::test
