// The review of a change proposal in the whole workspace window at 1440 × 900, for a proposal that
// appends one line to a 100,000-line file, against the same review of a proposal that appends one
// line to a 100-line file: the proposal arrives, frames are drawn (the assistant panel's card, the
// editor's review list and review mode) until its diff is shown, then Apply is pressed and frames
// are drawn until the file is written and the review closes. Both sides diff their file the same
// way, off the UI thread, and draw "Comparing…" until it is ready.
//
// Printed: the ratio of the two reviews' times; the frames drawn while the large file's diff was
// being computed and the longest of them; the longest frame of each review, from the proposal to
// the review's close after Apply (goal: no frame waits for the diff or for the file's size: the
// large review's longest frame within kFrameBound times the small one's, or kFrameFloorMs,
// whichever is more); the diff itself, timed on its own, and the memory it allocates (goals: at
// most 2 s and 64 MB); and the growth of the peak resident memory over one review of each file,
// each in a fresh process of this program ("--one-review big|small"), so that no earlier review's
// pages hide it.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/assets/embedded_asset_source.h"
#include "app/components/code_input/code_input_keys.h"
#include "app/components/text_input/text_input_keys.h"
#include "app/components/workspace/workspace_view.h"
#include "app/proposal_diff/line_diff.h"
#include "app/state/buffer_revisions.h"
#include "app/state/credential_store.h"
#include "app/state/job_launcher.h"
#include "app/state/review_state.h"
#include "bench_smoke.h"
#include "resident_memory.h"
#include "typescript_source.h"
#include "ui/platform/qt/test_window.h"

using namespace vy;
using namespace vy::ui;
namespace fs = std::filesystem;

namespace {

constexpr Size kWindow{1440, 900};
const int kBigLines = vy::bench::sized(100'000, 1'000);
const int kSmallLines = 100;
constexpr const char* kAppended = "export const appended = compute(1, \"appended\");\n";

using Clock = std::chrono::steady_clock;

// A frame of the large review that takes longer than this many times the small review's longest
// frame, and longer than kFrameFloorMs (two frames at 60 Hz, what a user starts to feel), waited
// for the file: its diff, a copy or a hash of its text.
constexpr double kFrameBound = 2;
constexpr double kFrameFloorMs = 33;

constexpr double frame_bound_ms(double small_longest_ms) {
  return std::max(kFrameBound * small_longest_ms, kFrameFloorMs);
}
// The frames the check was written for, 92 ms against a 10 ms small review, fail it.
static_assert(frame_bound_ms(10) < 92);
static_assert(frame_bound_ms(20) == 40);

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// What one review took.
struct Review {
  double total_ms = 0;
  double diff_shown_ms = 0;        // from the proposal to the first frame with its diff
  int frames_while_comparing = 0;  // frames that drew "Comparing…"
  double first_frame_ms = 0;       // the frame right after the proposal
  double longest_comparing_frame_ms = 0;
  double longest_frame_ms = 0;        // of all the review's frames, Apply's included
  double longest_apply_frame_ms = 0;  // the press of Apply and the frames until the review closes
};

// The whole window over a state of its own, a workspace with one file open in the editor.
struct ReviewWindow {
  ReviewWindow(TestApp& t, std::string name, int lines)
      : test(t),
        path(name + ".ts"),
        original(vy::bench::typescript_source(lines)),
        proposed(original + kAppended) {
    char pattern[] = "/tmp/vy-bench-proposal-review-XXXXXX";
    root = fs::canonical(::mkdtemp(pattern));
    fs::create_directories(root / "state");
    ::setenv("OSTREL_STATE_DIR", (root / "state").c_str(), 1);
    state = app::load_app_state(std::make_shared<Runtime>(2), app::unwired_job_launcher(),
                                std::make_shared<app::MemoryCredentialStore>());
    state->workspace.write()->workspace_root = root;
    window = std::make_unique<TestWindow>(t, kWindow, [&](Window& w, App& a) {
      view = app::WorkspaceView::create(w, a, state);
      return AnyView(view);
    });
    reset();
  }
  ~ReviewWindow() {
    window.reset();
    state->runtime->shutdown();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  void frame() {
    window->draw();
    window->render();
  }
  // The file as it was before the proposal, on disk and in the editor.
  void reset() {
    std::ofstream(root / path) << original;
    *state->open_documents.write() = {app::opened_document(*state, path, original)};
    *state->active_file.write() = path;
    frame();
  }
  bool closed() { return state->review.read()->files.empty(); }

  Review review() {
    Review r;
    const auto start = Clock::now();
    app::ProposalFile file;
    file.path = path;
    file.original = original;
    file.proposed = proposed;
    app::set_review_proposal(*state, "bench", "Append a line", {std::move(file)});
    // Frames until the diff is drawn: the card's, the review list's and the editor's.
    for (;;) {
      const auto before = Clock::now();
      test.run_pending();  // the diff's job raised the UI revision: every view draws again
      frame();
      const double frame_ms = ms_between(before, Clock::now());
      r.longest_frame_ms = std::max(r.longest_frame_ms, frame_ms);
      if (r.first_frame_ms == 0) r.first_frame_ms = frame_ms;
      if (!window->find_by_text("Comparing…")) break;
      ++r.frames_while_comparing;
      r.longest_comparing_frame_ms = std::max(r.longest_comparing_frame_ms, frame_ms);
    }
    r.diff_shown_ms = ms_between(start, Clock::now());
    if (!window->find_by_id("review-rows")) {
      error = "the review does not show its diff";
      return r;
    }
    // Apply, and frames until the review closes; the press is timed with the frame after it.
    const Point apply = window->find_by_text("Apply")->center();
    auto before = Clock::now();
    window->click(apply);
    do {
      test.run_pending();
      frame();
      const double frame_ms = ms_between(before, Clock::now());
      r.longest_apply_frame_ms = std::max(r.longest_apply_frame_ms, frame_ms);
      before = Clock::now();
    } while (!closed());
    r.longest_frame_ms = std::max(r.longest_frame_ms, r.longest_apply_frame_ms);
    r.total_ms = ms_between(start, Clock::now());
    reset();
    return r;
  }

  TestApp& test;
  std::string path;
  std::string original;
  std::string proposed;
  fs::path root;
  std::shared_ptr<app::AppState> state;
  Entity<app::WorkspaceView> view;
  std::unique_ptr<TestWindow> window;
  std::string error;
};

Review g_big;  // the last review of each
Review g_small;
double g_big_longest_ms = 0;  // the longest frame of all reviews of each
double g_small_longest_ms = 0;
double g_big_review_ms = 0;  // the mean of all
double g_small_review_ms = 0;
double g_big_growth_mb = -1;  // over one review in a fresh process
double g_small_growth_mb = -1;
double g_diff_ms = 0;
double g_diff_mb = 0;
std::string g_error;

void BM_ReviewAppendedLine100000LinesVs100(benchmark::State& state) {
  TestApp t;
  t.app().set_asset_source(app::make_embedded_asset_source());
  (void)app::bind_code_input_keys(t.app());
  (void)app::bind_text_input_keys(t.app());
  ReviewWindow big(t, "big", kBigLines);
  ReviewWindow small(t, "small", kSmallLines);
  double big_ms = 0;
  double small_ms = 0;
  for (auto _ : state) {
    g_big = big.review();
    g_small = small.review();
    big_ms += g_big.total_ms;
    small_ms += g_small.total_ms;
    g_big_longest_ms = std::max(g_big_longest_ms, g_big.longest_frame_ms);
    g_small_longest_ms = std::max(g_small_longest_ms, g_small.longest_frame_ms);
    if (!big.error.empty() || !small.error.empty()) {
      g_error = big.error + small.error;
      state.SkipWithError(g_error.c_str());
      return;
    }
  }
  const auto n = static_cast<double>(state.iterations());
  g_big_review_ms = big_ms / n;
  g_small_review_ms = small_ms / n;
  state.counters["lines_100000_ms"] = g_big_review_ms;
  state.counters["lines_100_ms"] = g_small_review_ms;
}

BENCHMARK(BM_ReviewAppendedLine100000LinesVs100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vy::bench::sized(5, 1));

// The appended line's diff on its own, before any window or thread exists: its time, and how far it
// makes the resident memory grow (the heap is still small, so that is what it allocates).
void time_the_diff_alone() {
  const std::string original = vy::bench::typescript_source(kBigLines);
  const std::string proposed = original + kAppended;
  if (!vy::bench::reset_resident_peak()) return;
  const std::size_t before = vy::bench::resident_bytes("VmRSS:");
  const auto start = Clock::now();
  const std::vector<app::DiffLine> lines = app::line_diff(original, proposed);
  g_diff_ms = ms_between(start, Clock::now());
  g_diff_mb = vy::bench::peak_growth_mb(before);
  if (app::build_hunks(lines).size() != 1) g_error = "the appended line is not one hunk";
}

// In a fresh process: one review of the file of `side` ("big" or "small"), printing how far the
// peak resident memory rose over it, in MB; -1 when it could not be measured.
int one_review(std::string_view side) {
  TestApp t;
  t.app().set_asset_source(app::make_embedded_asset_source());
  (void)app::bind_code_input_keys(t.app());
  (void)app::bind_text_input_keys(t.app());
  ReviewWindow window(t, std::string(side), side == "big" ? kBigLines : kSmallLines);
  double growth = -1;
  if (vy::bench::reset_resident_peak()) {
    const std::size_t before = vy::bench::resident_bytes("VmRSS:");
    (void)window.review();
    growth = vy::bench::peak_growth_mb(before);
  }
  std::printf("%.3f\n", window.error.empty() ? growth : -1.0);
  std::fflush(stdout);
  return window.error.empty() ? 0 : 1;
}

// Runs this program again with "--one-review <side>" and reads the figure it prints.
double review_growth_in_fresh_process(const char* side) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  std::fflush(stdout);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl(self.c_str(), self.c_str(), "--one-review", side, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  // The figure is the last line: the log may write lines of its own before it.
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const std::size_t line = text.rfind('\n');
  const std::string last = line == std::string::npos ? text : text.substr(line + 1);
  char* end = nullptr;
  const double value = std::strtod(last.c_str(), &end);
  return end == last.c_str() ? -1 : value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--one-review") return one_review(argv[2]);
  time_the_diff_alone();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_small_review_ms > 0) {
    std::printf(
        "ratio review of one appended line with Apply, 100,000 lines / 100 lines (%.1f ms / %.1f "
        "ms): %.1f\n",
        g_big_review_ms, g_small_review_ms, g_big_review_ms / g_small_review_ms);
    const double bound = frame_bound_ms(g_small_longest_ms);
    const bool waited = g_big.frames_while_comparing == 0 || g_big_longest_ms > bound;
    std::printf(
        "100,000 lines: the first frame after the proposal took %.1f ms and drew \"Comparing…\" "
        "(100 lines: %.1f ms); %d frames drawn before the diff was shown %.1f ms after the "
        "proposal, the longest %.1f ms; the longest frame of Apply %.1f ms (100 lines: %.1f ms)\n",
        g_big.first_frame_ms, g_small.first_frame_ms, g_big.frames_while_comparing,
        g_big.diff_shown_ms, g_big.longest_comparing_frame_ms, g_big.longest_apply_frame_ms,
        g_small.longest_apply_frame_ms);
    std::printf(
        "ratio longest frame of the review with Apply, 100,000 lines / 100 lines (%.1f ms / %.1f "
        "ms): %.2f; bound: no frame over %.0f x the 100-line review's longest or %.0f ms, "
        "whichever is more (%.1f ms) %s\n",
        g_big_longest_ms, g_small_longest_ms, g_big_longest_ms / g_small_longest_ms, kFrameBound,
        kFrameFloorMs, bound,
        waited ? "MISSED, a frame waited" : "ok, no frame waited for the diff");
    std::printf(
        "the diff of 100,000 lines against one more, on its own: %.1f ms (goal <= 2000) %s, the "
        "resident memory %.1f MB more at its peak, its result included (goal <= 64) %s\n",
        g_diff_ms, g_diff_ms <= 2000 ? "ok" : "MISSED", g_diff_mb,
        g_diff_mb <= 64 ? "ok" : "MISSED");
  }
  g_big_growth_mb = review_growth_in_fresh_process("big");
  g_small_growth_mb = review_growth_in_fresh_process("small");
  if (g_big_growth_mb >= 0 && g_small_growth_mb >= 0) {
    std::printf(
        "peak memory growth over one review, each in a fresh process: 100,000 lines %.1f MB, "
        "100 lines %.1f MB\n",
        g_big_growth_mb, g_small_growth_mb);
  } else {
    std::printf("peak memory growth over one review in a fresh process: not measured\n");
  }
  if (!g_error.empty()) std::printf("error: %s\n", g_error.c_str());
  return g_error.empty() ? 0 : 1;
}
