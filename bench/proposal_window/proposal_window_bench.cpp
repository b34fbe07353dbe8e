// The review of a change proposal in the real program (bin/ostrel on a private X server, driven
// with xdotool), against the scripted model program on loopback: the file is open in the editor,
// the question is sent, the model answers with an edit that appends one line to the file, the
// review comes up (the assistant's card, the editor's review list and review mode) and shows its
// diff, then the card's Apply is pressed and the review closes once the file is written. A
// 100,000-line file against a 100-line one, each in a run of the program of its own, a few rounds.
//
// Timed by the program itself (OSTREL_TEST_STALL_LOG): the longest stretch in which its UI thread
// did not come back to its event loop, so any frame due then waited for it. Printed for each size,
// the median over the rounds of each round's longest wait while the review comes up (question to
// diff shown) and on Apply (the press to the review closed), and their ratios (goal: 100,000 lines
// / 100 lines <= 1.5); and the growth of the program's peak resident memory over the large review,
// from the file open in the editor to the review closed (goal: <= 64 MB).
//
// Needs Xvfb and xdotool (scripts/bootstrap installs them); without them it says so and exits 77.

#include <sys/types.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_smoke.h"
#include "support/real_ide.h"
#include "support/temp_workspace.h"
#include "typescript_source.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

const int kBigLines = vy::bench::sized(100'000, 1'000);
const int kSmallLines = 100;
const int kRounds = vy::bench::sized(5, 1);
constexpr const char* kAppended = "export const appended = compute(1, \"appended\");\n";
constexpr const char* kFile = "src/review.ts";

long long now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

// One line of /proc/<pid>/status ("VmRSS:", "VmHWM:") in bytes; 0 when it cannot be read.
std::size_t status_bytes(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) {
      return static_cast<std::size_t>(std::stoull(line.substr(std::strlen(field)))) * 1024;
    }
  }
  return 0;
}

// Sets the program's peak resident set (VmHWM) to what it holds now.
bool reset_peak(pid_t pid) {
  std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// How far the peak resident set rose above `before` since the last reset, in MB.
double growth_mb(pid_t pid, std::size_t before) {
  const std::size_t peak = status_bytes(pid, "VmHWM:");
  return static_cast<double>(peak > before ? peak - before : 0) / (1 << 20);
}

// Waits until the log has had no new line for 1.5 s (at most a minute).
void wait_until_quiet(const fs::path& log) {
  const auto limit = Clock::now() + std::chrono::minutes(1);
  std::uintmax_t size = 0;
  auto quiet_since = Clock::now();
  while (Clock::now() < limit && Clock::now() - quiet_since < std::chrono::milliseconds(1500)) {
    std::error_code error;
    const std::uintmax_t now_size = fs::file_size(log, error);
    if (!error && now_size != size) {
      size = now_size;
      quiet_since = Clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// A stretch of the stall log: it ended at `end_us` after `length_us`.
struct Stall {
  long long end_us = 0, length_us = 0;
};

std::vector<Stall> read_stalls(const fs::path& log) {
  std::vector<Stall> stalls;
  std::ifstream in(log);
  for (Stall s; in >> s.end_us >> s.length_us;) stalls.push_back(s);
  return stalls;
}

// The longest stall that overlaps [from, to], in ms (0 when none was logged: all under 12 ms).
double longest_between(const std::vector<Stall>& stalls, long long from, long long to) {
  long long longest = 0;
  for (const Stall& s : stalls) {
    if (s.end_us >= from && s.end_us - s.length_us <= to) longest = std::max(longest, s.length_us);
  }
  return static_cast<double>(longest) / 1000.0;
}

// What one review in one run of the program measured.
struct Review {
  double coming_up_ms = 0;    // the longest wait from the question to the diff shown
  double apply_ms = 0;        // the longest wait from the press of Apply to the review closed
  double shown_after_ms = 0;  // the question to the diff shown
  double growth_mb = 0;       // the peak resident set over the review, above the file open
  double growth_up_mb = 0;    // the same until the diff is shown
  std::string error;
};

std::string edit_reply(const std::string& contents) {
  return json{{"summary", "append a line"},
              {"edits", json::array({{{"path", kFile}, {"contents", contents}}})}}
      .dump();
}

// The reply streamed in pieces of 16 KiB, as a model's answer comes in.
json streamed(const std::string& text) {
  json pieces = json::array();
  for (std::size_t at = 0; at < text.size(); at += 16384) pieces.push_back(text.substr(at, 16384));
  return pieces;
}

const vy::test::LaidOut* find_text(const vy::test::WindowLayout& layout, const std::string& text,
                                   float right_of) {
  for (const auto& e : layout.elements) {
    if (e.is_text() && e.text == text && e.x >= right_of) return &e;
  }
  return nullptr;
}

Review review_once(vy::test::VirtualDisplay& display, int lines) {
  Review r;
  vy::test::TempWorkspace ws("vy-bench-proposal-window");
  const std::string original = vy::bench::typescript_source(lines);
  const std::string proposed = original + kAppended;
  ws.write_file(std::string("project/") + kFile, original);
  const json script = json::array({{{"text", streamed(edit_reply(proposed))}}});
  vy::test::ModelScriptProgram model(script.dump(), {"--wire", "ollama"}, std::chrono::minutes(5));
  if (model.url().empty()) {
    r.error = "the scripted model did not start: " + model.output();
    return r;
  }
  const fs::path stall_log = ws.path("stalls.log");
  vy::test::RealIdeOptions options;
  options.state_dir = ws.path("state");
  // A smoke run's waits end well before its test's time limit, so a wait that never ends says
  // which it was and what the program printed.
  options.limit = vy::bench::sized<std::chrono::milliseconds>(std::chrono::minutes(5),
                                                              std::chrono::seconds(75));
  options.stored = {
      {"ide.ui.theme_mode", "dark"},
      {"ide.provider.locale", "en"},
      {"ide.provider.kind", "ollama"},
      {"ide.provider.base_url", model.url()},
      {"ide.provider.model", "scripted-model"},
      {"ide.session.v1",
       json{{"workspace_root", ws.path("project").string()}, {"active_file", kFile}}.dump()}};
  options.args = {ws.path("project").string()};
  options.env = {{"OSTREL_TEST_STALL_LOG", stall_log.string()},
                 {"NPM_CONFIG_UPDATE_NOTIFIER", "false"},
                 {"NO_UPDATE_NOTIFIER", "1"}};
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "OLLAMA_API_KEY", "OLLAMA_BASE_URL", "OLLAMA_MODE"}) {
    options.env.push_back({name, std::nullopt});
  }
  vy::test::RealIde ide(display, std::move(options));
  if (!ide.wait_for_window()) {
    r.error = "no window: " + ide.failure() + "\n" + ide.output();
    return r;
  }
  constexpr float kPanelLeft = 1440 - 368;
  // The stored session opens the file in the editor.
  if (!ide.wait_until([&] {
        const auto layout = ide.layout();
        return layout && layout->div("editor-code-viewport");
      })) {
    r.error = std::string("the file never showed in the editor") + "\n" + ide.output();
    return r;
  }
  // Its text loaded and drawn, its index and language server started: no long wait for a while.
  wait_until_quiet(stall_log);
  const pid_t pid = ide.pid();
  reset_peak(pid);
  const std::size_t before = status_bytes(pid, "VmRSS:");

  const long long asked = now_us();
  if (!ide.click(1440 - 368 + 180, 776) || !ide.type("add a line at the end of src/review.ts") ||
      !ide.key("Return")) {
    r.error = ide.failure();
    return r;
  }
  std::optional<vy::test::WindowLayout> shown;
  if (!ide.wait_until([&] {
        shown = ide.layout();
        return shown && shown->div("review-rows") && !shown->text("Comparing…") &&
               find_text(*shown, "Apply", kPanelLeft);
      })) {
    r.error =
        std::string("the review never showed its diff and the card's Apply") + "\n" + ide.output();
    return r;
  }
  const long long diff_shown = now_us();
  r.growth_up_mb = growth_mb(pid, before);
  reset_peak(pid);
  const vy::test::LaidOut* apply = find_text(*shown, "Apply", kPanelLeft);
  const long long pressed = now_us();
  if (!ide.click(static_cast<int>(apply->x + apply->w / 2),
                 static_cast<int>(apply->y + apply->h / 2))) {
    r.error = ide.failure();
    return r;
  }
  if (!ide.wait_until([&] {
        if (ws.read_file(std::string("project/") + kFile) != proposed) return false;
        const auto layout = ide.layout();
        return layout && !layout->div("review-rows");
      })) {
    r.error =
        std::string("Apply did not write the file and close the review") + "\n" + ide.output();
    return r;
  }
  const long long closed = now_us();
  // The peak of either phase above the resident set before the question.
  r.growth_mb = std::max(r.growth_up_mb, growth_mb(pid, before));
  const std::vector<Stall> stalls = read_stalls(stall_log);
  r.coming_up_ms = longest_between(stalls, asked, diff_shown);
  r.apply_ms = longest_between(stalls, pressed, closed);
  r.shown_after_ms = static_cast<double>(diff_shown - asked) / 1000.0;
  ide.close_window();
  if (ide.wait_exit() != 0) r.error = "the program did not end cleanly: " + ide.output();
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main() {
  if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0) {
    std::puts("skipped: Xvfb and xdotool are needed (scripts/bootstrap installs them)");
    return vy::bench::kSkipped;
  }
  vy::test::VirtualDisplay display;
  if (display.name().empty()) {
    std::puts("skipped: no private X server could be started");
    return vy::bench::kSkipped;
  }
  std::vector<double> big_up, big_apply, small_up, small_apply, big_shown, small_shown;
  double growth = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (const int lines : {kBigLines, kSmallLines}) {
      const Review r = review_once(display, lines);
      if (!r.error.empty()) {
        std::printf("error: %d lines: %s\n", lines, r.error.c_str());
        return 1;
      }
      const bool big = lines == kBigLines;
      (big ? big_up : small_up).push_back(r.coming_up_ms);
      (big ? big_apply : small_apply).push_back(r.apply_ms);
      (big ? big_shown : small_shown).push_back(r.shown_after_ms);
      if (big) growth = std::max(growth, r.growth_mb);
      std::printf(
          "round %d, %d lines: longest wait %.1f ms while the review came up (its diff shown "
          "%.0f ms after the question), %.1f ms on Apply; peak growth %.1f MB (%.1f MB until the "
          "diff showed)\n",
          round + 1, lines, r.coming_up_ms, r.shown_after_ms, r.apply_ms, r.growth_mb,
          r.growth_up_mb);
    }
  }
  // Waits under the log's 12 ms floor count as 12 ms, so a ratio never divides by nothing.
  const auto floor = [](double ms) { return std::max(ms, 12.0); };
  const double up = floor(median(big_up)) / floor(median(small_up));
  const double on_apply = floor(median(big_apply)) / floor(median(small_apply));
  std::printf(
      "ratio longest wait while the review comes up, %d lines / %d lines (%.1f ms / %.1f "
      "ms): %.2f (goal <= 1.5) %s\n",
      kBigLines, kSmallLines, median(big_up), median(small_up), up, up <= 1.5 ? "ok" : "MISSED");
  std::printf(
      "ratio longest wait on Apply, %d lines / %d lines (%.1f ms / %.1f ms): %.2f (goal <= "
      "1.5) %s\n",
      kBigLines, kSmallLines, median(big_apply), median(small_apply), on_apply,
      on_apply <= 1.5 ? "ok" : "MISSED");
  std::printf("peak memory growth over the review of the %d-line file: %.1f MB (goal <= 64) %s\n",
              kBigLines, growth, growth <= 64 ? "ok" : "MISSED");
  return 0;
}
