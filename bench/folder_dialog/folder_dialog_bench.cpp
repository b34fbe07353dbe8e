// Frames of our folder dialog in a headless 1440 × 900 window (render, layout and paint into the
// window's image), every view rendering again as the window's refresh does: a folder of 10,000
// subfolders against one of 10, with a row selected halfway down the large one. Goal: ratio ≤ 1.5
// (only the rows in view are built). A smoke run lists 200 subfolders.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/assets/embedded_asset_source.h"
#include "app/components/folder_dialog/folder_dialog.h"
#include "app/state/credential_store.h"
#include "app/state/job_launcher.h"
#include "bench_pair.h"
#include "bench_smoke.h"
#include "ui/platform/qt/test_window.h"

namespace {

using namespace vy;
using namespace vy::app;
namespace fs = std::filesystem;

// A temp folder holding `count` subfolders named like a workspace's folders.
struct FolderOfFolders {
  explicit FolderOfFolders(std::size_t count) {
    std::string dir = (fs::temp_directory_path() / "vy-folder-bench-XXXXXX").string();
    root = ::mkdtemp(dir.data());
    for (std::size_t i = 0; i < count; ++i) {
      fs::create_directory(root / ("project-" + std::to_string(100000 + i)));
    }
  }
  ~FolderOfFolders() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
};

struct DialogHarness {
  DialogHarness(ui::TestApp& t, std::shared_ptr<AppState> state, const fs::path& folder) {
    window =
        std::make_unique<ui::TestWindow>(t, ui::Size{1440, 900}, [&](ui::Window& w, ui::App& app) {
          view = FolderDialog::create(w, app, state, folder.string(), [](auto) {});
          return ui::AnyView(view);
        });
    t.run_until([&] { return !view.read(t.app()).loading(); }, std::chrono::seconds(60));
    const std::size_t rows = view.read(t.app()).subfolders().size();
    view.update(t.app(),
                [&](FolderDialog& d, ui::Context<FolderDialog>& cx) { d.select(rows / 2, cx); });
    frame();
  }
  void frame() {
    window->draw();
    window->render();
  }
  ui::Entity<FolderDialog> view;
  std::unique_ptr<ui::TestWindow> window;
};

void BM_FolderDialog10000Vs10(benchmark::State& bench) {
  FolderOfFolders large_folder(vy::bench::sized<std::size_t>(10000, 200));
  FolderOfFolders small_folder(10);
  ui::TestApp t;
  t.app().set_asset_source(make_embedded_asset_source());
  auto state = std::make_shared<AppState>(std::make_shared<Runtime>(1), unwired_job_launcher(),
                                          std::make_shared<MemoryCredentialStore>());
  DialogHarness large(t, state, large_folder.root);
  DialogHarness small(t, state, small_folder.root);
  vy::bench::time_pair(
      bench, "large", [&] { large.frame(); }, "small", [&] { small.frame(); });
  bench.counters["large_rows"] = static_cast<double>(large.view.read(t.app()).subfolders().size());
  bench.counters["small_rows"] = static_cast<double>(small.view.read(t.app()).subfolders().size());
  bench.counters["goal_ratio"] = 1.5;
}

}  // namespace

BENCHMARK(BM_FolderDialog10000Vs10)->Unit(benchmark::kMillisecond)->Apply(vy::bench::run_for<2>);

BENCHMARK_MAIN();
