// The program's open job over a real workspace (the npm packages that bench/index_corpus.corpus.sh
// prepares, about 6,000 JavaScript and TypeScript files), started as the program starts it, until
// the status bar says "Indexing complete", against "ctags -R" of the same folder. Goal, printed as
// a ratio line: open <= 1.5 x ctags -R. Each measurement runs in a fresh process of its own.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/state/app_job_launcher.h"
#include "app/state/app_state.h"
#include "app/state/credential_store.h"
#include "app/state/workspace_ops.h"
#include "bench_smoke.h"
#include "core/runtime/runtime.h"
#include "corpus_runs.h"

namespace fs = std::filesystem;
using namespace vy::bench::corpus;

namespace {

// The open as the program starts it: a state loaded over a private state folder with the program's
// own job launcher and runtime, then start_open_workspace, until the workspace's phase is the one
// the status bar shows as "Indexing complete". Figures: the time to that phase, the time to the
// published snapshot (the phase after the build), the time until the build had done every file.
std::string open_as_the_program_does(const fs::path& folder) {
  std::string state_dir = (fs::temp_directory_path() / "vy-bench-open-XXXXXX").string();
  if (::mkdtemp(state_dir.data()) == nullptr) return figures({-1}, "no state folder");
  ::setenv("OSTREL_STATE_DIR", state_dir.c_str(), 1);
  auto runtime = std::make_shared<vy::Runtime>(vy::RuntimeOptions{.thread_name = "vy-ide-worker"});
  auto state = vy::app::load_app_state(runtime, vy::app::app_job_launcher(),
                                       std::make_shared<vy::app::MemoryCredentialStore>());
  auto start = Clock::now();
  (void)vy::app::start_open_workspace(state, folder);
  double published_ms = -1;
  double built_ms = -1;
  bool started = false;
  for (;;) {
    std::uint8_t phase;
    {
      auto workspace = state->workspace.read();
      phase = workspace->indexing_phase;
      if (built_ms < 0 && workspace->indexing_total > 0 &&
          workspace->indexing_done == workspace->indexing_total) {
        built_ms = ms_since(start);
      }
    }
    if (phase == vy::app::kIndexingFinalizing && published_ms < 0) published_ms = ms_since(start);
    if (phase == vy::app::kIndexingComplete) break;
    // Back to idle without completing: the open failed (the status line says why).
    if (started && phase == vy::app::kIndexingIdle)
      return figures({-1}, "open failed: " + *state->status_text.read());
    started = started || phase != vy::app::kIndexingIdle;
    if (ms_since(start) > 600'000)
      return figures({-1}, "never complete: " + *state->status_text.read());
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const double complete_ms = ms_since(start);
  const uint64_t files = state->workspace.read()->indexing_total;
  std::error_code ignored;
  fs::remove_all(state_dir, ignored);
  return figures({complete_ms, published_ms, built_ms}, std::to_string(files) + " files");
}

// The program's open job over the corpus folder against "ctags -R" of the same folder, the two
// back to back in each round so that both see the same load; CPU time (all threads) beside wall.
void open_job(const Corpus& corpus, int rounds) {
  std::printf("\n-- open job: %s as the program opens it\n", corpus.name.c_str());
  warm(corpus);
  for (int round = 1; round <= rounds; ++round) {
    std::printf("   round %d, load %s\n", round, load().c_str());
    Measure open = measure(job("open", corpus));
    open.figures.resize(3, -1.0);
    std::printf(
        "   open until \"Indexing complete\" %9.1f ms  CPU %8.1f ms (every file built at %.1f ms, "
        "snapshot published at %.1f ms), %s\n",
        open.wall_ms, open.cpu_ms, open.figures[2], open.figures[1], open.note.c_str());
    if (!has_universal_ctags()) {
      std::printf("   open / ctags -R   skipped: universal-ctags is not installed\n");
      return;
    }
    Measure tags = measure(job("ctags-R", corpus));
    std::printf("   ctags -R of the folder           %9.1f ms  CPU %8.1f ms\n", tags.wall_ms,
                tags.cpu_ms);
    if (open.wall_ms > 0 && tags.wall_ms > 0) {
      std::printf("   open / ctags -R   = %.2f (goal <= 1.5; CPU %.2f)\n",
                  open.wall_ms / tags.wall_ms, open.cpu_ms / tags.cpu_ms);
    }
  }
}

int run_child(int argc, char** argv) {
  if (argc < 7) return 2;
  const std::string mode = argv[2];
  const fs::path mirror = argv[3];
  std::string out;
  if (mode == "open") out = open_as_the_program_does(mirror);
  if (mode == "ctags-R") out = ctags_recursive(mirror);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  // Whatever the measurement started (the watch, the jobs) ends with the process.
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--child") return run_child(argc, argv);
  if (vy::bench::smoke_run()) {
    const fs::path root = smoke_corpus_root();
    const fs::path npm = root / "npm" / "node_modules";
    open_job(make_corpus("smoke corpus", npm, choose_files(npm, {".js", ".mjs", ".ts"}, {}),
                         root / "mirror-open"),
             1);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
  }
  const fs::path npm = corpus_root() / "npm" / "node_modules";
  const Corpus corpus =
      make_corpus("npm packages", npm, choose_files(npm, {".js", ".mjs", ".cjs", ".ts"}, {}),
                  corpus_root() / "mirror-open");
  open_job(corpus, 3);
  std::error_code ignored;
  fs::remove_all(corpus.mirror, ignored);
  return 0;
}
