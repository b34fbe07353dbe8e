// The explorer in a headless 280 × 860 window (render, layout and paint into the window's image):
//   - a frame with the root's 100,000 files as rows against a frame with 100, each frame rendering
//     the view again as the workspace's refresh does. Goal: ratio ≤ 1.5.
//   - a rebuild of the 100,000 rows from disk against listing the folder with one stat per entry.
//     Goal: ratio ≤ 2.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/assets/embedded_asset_source.h"
#include "app/components/file_tree/file_tree_view.h"
#include "app/state/credential_store.h"
#include "bench_pair.h"
#include "bench_smoke.h"
#include "ui/platform/qt/test_window.h"

namespace {

using namespace vy;
using namespace vy::app;

std::filesystem::path make_temp_folder(const char* prefix) {
  std::string dir =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  return ::mkdtemp(dir.data());
}

// A folder of `files` empty files named file000000.txt, ….
std::filesystem::path make_folder(std::size_t files) {
  const std::filesystem::path root = make_temp_folder("vy-tree-bench");
  for (std::size_t i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "file%06zu.txt", i);
    const int fd = ::open((root / name).c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd >= 0) ::close(fd);
  }
  return root;
}

struct ExplorerHarness {
  ExplorerHarness(ui::TestApp& t, std::size_t files) : root(make_folder(files)) {
    state_dir = make_temp_folder("vy-tree-bench-state");
    ::setenv("OSTREL_STATE_DIR", state_dir.c_str(), 1);
    state = load_app_state(std::make_shared<Runtime>(1), unwired_job_launcher(),
                           std::make_shared<MemoryCredentialStore>());
    state->workspace.write()->workspace_root = root;
    window =
        std::make_unique<ui::TestWindow>(t, ui::Size{280, 860}, [&](ui::Window& w, ui::App& app) {
          view = FileTreeView::create(w, app, state);
          return ui::AnyView(view);
        });
    frame();
  }
  ~ExplorerHarness() {
    window.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    std::filesystem::remove_all(state_dir, ignored);
  }
  void frame() {
    window->draw();
    window->render();
  }

  std::filesystem::path root, state_dir;
  std::shared_ptr<AppState> state;
  ui::Entity<FileTreeView> view;
  std::unique_ptr<ui::TestWindow> window;
};

void BM_ExplorerFrame100000RowsVs100(benchmark::State& state) {
  ui::TestApp t;
  t.app().set_asset_source(make_embedded_asset_source());
  ExplorerHarness large(t, vy::bench::sized<std::size_t>(100000, 2000));
  ExplorerHarness small(t, 100);
  vy::bench::time_pair(
      state, "rows_100000", [&] { large.frame(); }, "rows_100", [&] { small.frame(); });
  state.counters["rows"] = static_cast<double>(large.view.read(t.app()).rows().size());
  state.counters["goal_ratio"] = 1.5;
}

// The plain listing a rebuild is measured against: every entry's name and one stat.
std::size_t list_with_stat(const std::filesystem::path& root) {
  std::size_t n = 0;
  struct stat st {};
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (::stat(entry.path().c_str(), &st) == 0) ++n;
  }
  return n;
}

void BM_Rebuild100000VsListingWithStat(benchmark::State& state) {
  ui::TestApp t;
  t.app().set_asset_source(make_embedded_asset_source());
  ExplorerHarness h(t, vy::bench::sized<std::size_t>(100000, 2000));
  std::size_t listed = 0;
  vy::bench::time_pair(
      state, "rebuild",
      [&] {
        h.view.update(t.app(),
                      [](FileTreeView& v, ui::Context<FileTreeView>&) { v.rebuild_rows(); });
      },
      "listing", [&] { listed = list_with_stat(h.root); });
  state.counters["entries"] = static_cast<double>(listed);
  state.counters["goal_ratio"] = 2;
}

}  // namespace

BENCHMARK(BM_ExplorerFrame100000RowsVs100)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_Rebuild100000VsListingWithStat)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);

BENCHMARK_MAIN();
