// The command palette over a generated tree of 100,000 paths:
//   - palette_results for a new query (prefix, mid-path substring, subsequence only, miss,
//     Cyrillic) against one linear scan of the same lower-cased paths testing find(query) once
//     each. Goal: ratio ≤ 2 each.
//   - the walk of the tree on disk against listing it with one stat per entry. Goal: ratio ≤ 1.5.
//   - a palette frame (render, layout, paint) over it against one over a 100-file workspace.
//     Goal: ratio ≤ 1.5.
//   - the first opening after the workspace's files changed (the list rebuilt in the background
//     as the window asks for it) against a later opening, each until the files are in the drawn
//     list. Goal: ratio ≤ 1.2.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "app/assets/embedded_asset_source.h"
#include "app/components/palette/command_palette_view.h"
#include "app/components/palette/palette_model.h"
#include "app/components/palette/workspace_file_walk.h"
#include "app/state/credential_store.h"
#include "bench_pair.h"
#include "bench_smoke.h"
#include "core/support/unicode.h"
#include "ui/platform/qt/test_window.h"

namespace {

using namespace vy;
using namespace vy::app;

std::size_t tree_size() {
  return vy::bench::sized<std::size_t>(100000, 2000);
}

// "src/module_07/part_3/file_0042.rs"-like paths, one top folder in ten with a Cyrillic name.
std::vector<std::string> generated_paths(std::size_t count) {
  std::vector<std::string> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t top = i / 1000, part = (i / 100) % 10, file = i % 100;
    std::string path = top % 10 == 3 ? "документы_" : "src/module_";
    path += std::to_string(top) + "/part_" + std::to_string(part) + "/File_" +
            std::to_string(file) + (file % 3 == 0 ? ".rs" : ".ts");
    out.push_back(std::move(path));
  }
  return out;
}

std::filesystem::path make_temp_folder(const char* prefix) {
  std::string dir =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  return ::mkdtemp(dir.data());
}

std::filesystem::path make_tree(const std::vector<std::string>& paths) {
  const std::filesystem::path root = make_temp_folder("vy-palette-bench");
  for (const std::string& path : paths) {
    const std::filesystem::path file = root / path;
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd >= 0) ::close(fd);
  }
  return root;
}

void BM_ResultsVsFind(benchmark::State& state, const char* query) {
  const std::vector<std::string> paths = generated_paths(tree_size());
  std::vector<std::string> lowered;
  for (const std::string& p : paths) lowered.push_back(to_lowercase(p));
  PaletteModel model;
  model.set_files(paths);
  const PaletteInputs inputs;
  // Two texts with the same search: each call is a query change, so the results are computed.
  const std::string queries[2] = {query, std::string(query) + " "};
  const std::string needle = to_lowercase(query);
  std::size_t turn = 0, found = 0, results = 0;
  vy::bench::time_pair(
      state, "results", [&] { results = model.results(queries[turn++ % 2], inputs).size(); },
      "find",
      [&] {
        found = 0;
        for (const std::string& p : lowered) found += p.find(needle) != std::string::npos;
        benchmark::DoNotOptimize(found);
      });
  state.counters["paths"] = static_cast<double>(paths.size());
  state.counters["substring_hits"] = static_cast<double>(found);
  state.counters["results"] = static_cast<double>(results);
  state.counters["goal_ratio"] = 2;
}

// The plain listing the walk is measured against: every entry of every folder and one stat each.
std::size_t list_with_stat(const std::filesystem::path& root) {
  std::size_t n = 0;
  struct stat st {};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (::stat(entry.path().c_str(), &st) == 0) ++n;
  }
  return n;
}

void BM_WalkVsListingWithStat(benchmark::State& state) {
  const std::filesystem::path root = make_tree(generated_paths(tree_size()));
  std::size_t walked = 0, listed = 0;
  vy::bench::time_pair(
      state, "walk",
      [&] {
        std::vector<std::string> files;
        collect_workspace_files(root, root, files);
        walked = files.size();
      },
      "listing", [&] { listed = list_with_stat(root); });
  state.counters["files"] = static_cast<double>(walked);
  state.counters["entries"] = static_cast<double>(listed);
  state.counters["goal_ratio"] = 1.5;
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

struct PaletteHarness {
  PaletteHarness(ui::TestApp& t, std::size_t files)
      : t(t), root(make_tree(generated_paths(files))) {
    state_dir = make_temp_folder("vy-palette-bench-state");
    ::setenv("OSTREL_STATE_DIR", state_dir.c_str(), 1);
    state = load_app_state(std::make_shared<Runtime>(1), unwired_job_launcher(),
                           std::make_shared<MemoryCredentialStore>());
    state->workspace.write()->workspace_root = root;
    window =
        std::make_unique<ui::TestWindow>(t, ui::Size{980, 620}, [&](ui::Window& w, ui::App& app) {
          view = CommandPaletteView::create(w, app, state);
          return ui::AnyView(view);
        });
    view.update(t.app(), [](CommandPaletteView& v, ui::Context<CommandPaletteView>& cx) {
      v.query_input().update(
          cx.app(), [](TextInput& in, ui::Context<TextInput>& icx) { in.set_text("file", icx); });
    });
    // The files section follows when the walk ends; frames are timed after that.
    t.run_until(
        [&] {
          frame();
          return !view.read(t.app()).walking();
        },
        std::chrono::minutes(5));
  }
  ~PaletteHarness() {
    window.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    std::filesystem::remove_all(state_dir, ignored);
  }
  void frame() {
    window->draw();
    window->render();
  }

  ui::TestApp& t;
  std::filesystem::path root, state_dir;
  std::shared_ptr<AppState> state;
  ui::Entity<CommandPaletteView> view;
  std::unique_ptr<ui::TestWindow> window;
};

void BM_FrameOverTreeVs100Files(benchmark::State& state) {
  ui::TestApp t;
  t.app().set_asset_source(make_embedded_asset_source());
  PaletteHarness large(t, tree_size());
  PaletteHarness small(t, 100);
  vy::bench::time_pair(
      state, "tree", [&] { large.frame(); }, "files_100", [&] { small.frame(); });
  state.counters["files"] = static_cast<double>(large.view.read(t.app()).files().size());
  state.counters["goal_ratio"] = 1.5;
}

// The window's part in an opening: the palette is drawn only while shown.
struct PaletteHost {
  ui::AnyView palette;
  bool shown = false;
  ui::AnyElement render(ui::Window&, ui::Context<PaletteHost>&) {
    ui::Div root = ui::div().size_full();
    if (shown) return std::move(root).child(ui::AnyElement(ui::ViewElement(palette)));
    return root;
  }
};

double median_ms(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_FirstOpeningAfterFilesChangedVsLaterOpening(benchmark::State& state) {
  ui::TestApp t;
  t.app().set_asset_source(make_embedded_asset_source());
  const std::filesystem::path root = make_tree(generated_paths(tree_size()));
  const std::filesystem::path state_dir = make_temp_folder("vy-palette-bench-state");
  ::setenv("OSTREL_STATE_DIR", state_dir.c_str(), 1);
  std::shared_ptr<AppState> app_state =
      load_app_state(std::make_shared<Runtime>(1), unwired_job_launcher(),
                     std::make_shared<MemoryCredentialStore>());
  app_state->workspace.write()->workspace_root = root;
  ui::Entity<CommandPaletteView> palette;
  ui::Entity<PaletteHost> host;
  auto window =
      std::make_unique<ui::TestWindow>(t, ui::Size{980, 620}, [&](ui::Window& w, ui::App& app) {
        palette = CommandPaletteView::create(w, app, app_state);
        host = app.new_entity<PaletteHost>(
            [&](ui::Context<PaletteHost>&) { return PaletteHost{ui::AnyView(palette)}; });
        return ui::AnyView(host);
      });
  ui::App& app = t.app();
  palette.update(app, [](CommandPaletteView& v, ui::Context<CommandPaletteView>& cx) {
    v.query_input().update(
        cx.app(), [](TextInput& in, ui::Context<TextInput>& icx) { in.set_text("file", icx); });
  });
  auto set_shown = [&](bool shown) {
    host.update(app, [&](PaletteHost& h, ui::Context<PaletteHost>& cx) {
      h.shown = shown;
      cx.notify();
    });
    window->draw_if_needed();
    // A closed palette's frame is painted as the window paints it, so an opening repaints the
    // palette whether or not an opening came just before.
    if (!shown) window->render();
  };
  // The files change; the window asks the closed palette to follow, and the walk ends.
  auto files_changed = [&] {
    raise_tree_revision(*app_state);
    palette.update(app, [](CommandPaletteView& v, ui::Context<CommandPaletteView>& cx) {
      v.refresh_files(cx);
    });
    (void)t.run_until([&] { return !palette.read(app).walking(); }, std::chrono::minutes(5));
  };
  // Milliseconds from showing the palette to a painted frame whose list has the files.
  auto opening_ms = [&] {
    const auto start = std::chrono::steady_clock::now();
    set_shown(true);
    (void)t.run_until(
        [&] {
          window->draw_if_needed();
          window->render();
          const CommandPaletteView& v = palette.read(app);
          return !v.walking() && !v.files().empty();
        },
        std::chrono::minutes(5));
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    set_shown(false);
    return ms;
  };
  // The walk that follows a change of files passes over far more memory than the processor's
  // caches hold, so the first opening finds them cold; a user's later opening comes after other
  // work too. Before a later opening the same amount of memory is passed over, so both sides
  // start from cold caches and the ratio shows only what the first opening builds or measures
  // that a later one does not. Its lines are visited in a scattered order: passed over one after
  // another, they left much of what an opening uses in the caches (a processor keeps a stream
  // from displacing lines in use), so the later opening started warmer. The two openings run the
  // same instructions (callgrind), with no system call and no page fault in either; after a
  // line-by-line pass the later one was 10-15 % faster, after a scattered one within a few.
  std::vector<char> eviction(64u << 20);
  std::vector<std::uint32_t> eviction_order(eviction.size() / 64);
  std::iota(eviction_order.begin(), eviction_order.end(), 0u);
  std::shuffle(eviction_order.begin(), eviction_order.end(), std::mt19937(7));
  auto evict_caches = [&] {
    for (const std::uint32_t line : eviction_order) {
      eviction[std::size_t{line} * 64] = static_cast<char>(line);
    }
    benchmark::DoNotOptimize(eviction.data());
  };
  // One opening before the timing: the first frames of a window warm caches every later one uses.
  files_changed();
  (void)opening_ms();
  std::vector<double> first, later;
  for (auto _ : state) {
    state.PauseTiming();
    files_changed();
    state.ResumeTiming();
    first.push_back(opening_ms());
    evict_caches();
    later.push_back(opening_ms());
  }
  const double first_ms = median_ms(first), later_ms = median_ms(later);
  state.counters["first_ms"] = first_ms;
  state.counters["later_ms"] = later_ms;
  state.counters["ratio"] = later_ms > 0 ? first_ms / later_ms : 0;
  state.counters["files"] = static_cast<double>(palette.read(app).files().size());
  state.counters["goal_ratio"] = 1.2;
  window.reset();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  std::filesystem::remove_all(state_dir, ignored);
}

}  // namespace

BENCHMARK_CAPTURE(BM_ResultsVsFind, prefix, "src/module_4")
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<1>);
BENCHMARK_CAPTURE(BM_ResultsVsFind, mid_path, "part_7/file_4")
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<1>);
BENCHMARK_CAPTURE(BM_ResultsVsFind, subsequence, "srcmdl9")
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<1>);
BENCHMARK_CAPTURE(BM_ResultsVsFind, miss, "qqzz")
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<1>);
BENCHMARK_CAPTURE(BM_ResultsVsFind, cyrillic, "ДОКУМЕНТЫ_13")
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<1>);
BENCHMARK(BM_WalkVsListingWithStat)->Unit(benchmark::kMillisecond)->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_FrameOverTreeVs100Files)->Unit(benchmark::kMillisecond)->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_FirstOpeningAfterFilesChangedVsLaterOpening)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::iterations<4>);

BENCHMARK_MAIN();
