// Frames of the architecture map's full map in a headless 1440 × 900 window (render, layout and
// paint into the window's image), over generated graphs laid out by sync_from_graph:
//   - 2,000 nodes and 3,000 edges (safe mode: File cards and file-level edges) against 20 nodes
//     and 30 edges, each frame rendering the map again as the workspace's refresh does.
//     Goal: ratio ≤ 2. Also 1,000 nodes (180 cards, 320 drawn edges; goal ≤ 2), and both with a
//     node selected.
//   - One mouse move of a pan (dispatch, render, layout, paint) against the same frame redrawn
//     with nothing changed, 2,000 nodes. Goal: ratio ≤ 1.2. Also one move of a node drag (it
//     takes the layout's write lock; goal ≤ 1.2).
//
// The baselines. Both sides of the full-map pair draw the same kind of frame (every view renders
// again, the scene is built and compared, nothing on screen changed, so nothing is painted): the
// small map is a fair measure of what does not grow with the graph, and painting the window on
// both sides would only hide the growth behind a fixed cost. A pan or a drag step moves the whole
// board, so its frame must paint it whole; its baseline is the same board drawn and painted whole
// with nothing changed (the window's image invalidated before the paint), as it was before frames
// repainted only their damage. Against a frame that paints nothing the pair would measure the
// paint of the board, not the cost of the move.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/assets/embedded_asset_source.h"
#include "app/components/arch_map/arch_map_view.h"
#include "app/state/credential_store.h"
#include "bench_pair.h"
#include "bench_smoke.h"
#include "ui/platform/qt/test_window.h"

namespace {

using namespace vy;
using namespace vy::app;

// Files of eight nodes (the File, two functions, a class, a component, an endpoint, a table and an
// import), in packages of twenty files. Edges: each file contains its symbols and imports the two
// files before it, then references between symbols of nearby files, until the budget is spent.
GraphSnapshot generate_graph(std::uint32_t nodes, std::size_t edges) {
  GraphSnapshot s;
  auto path_of = [](std::uint32_t file) {
    return "src/pkg" + std::to_string(file / 20) + "/mod" + std::to_string(file) + ".ts";
  };
  for (std::uint32_t i = 0; i < nodes; ++i) {
    const std::uint32_t file = i / 8;
    const std::string path = path_of(file);
    GraphNode n;
    n.id = i;
    n.meta.file_path = path;
    switch (i % 8) {
      case 0:
        n.kind = NodeKind::file(path);
        n.meta.title = path;
        break;
      case 1:
      case 2:
        n.kind = NodeKind::named(NodeKindTag::Function, "handle" + std::to_string(i));
        break;
      case 3:
        n.kind = NodeKind::named(NodeKindTag::Class, "Store" + std::to_string(file));
        break;
      case 4:
        n.kind = NodeKind::named(NodeKindTag::UiComponent, "Panel" + std::to_string(file));
        break;
      case 5:
        n.kind = NodeKind::api_endpoint("GET", "/api/items/" + std::to_string(file), {});
        n.meta.title = "GET /api/items/" + std::to_string(file);
        break;
      case 6:
        n.kind = NodeKind::named(NodeKindTag::DbModel, "items_" + std::to_string(file));
        break;
      default:
        n.kind = NodeKind::import("./mod" + std::to_string(file == 0 ? 0 : file - 1));
        break;
    }
    if (n.meta.title.empty()) n.meta.title = n.kind.text;
    n.meta.kind_label = std::string(kind_label(n.kind.tag));
    n.meta.source_span = GraphSourceSpan{i % 200, 2, i % 200 + 3, 1};
    s.nodes.push_back(std::move(n));
  }
  auto add = [&](std::uint32_t from, std::uint32_t to, EdgeKind kind) {
    if (s.edges.size() < edges && from < nodes && to < nodes) s.edges.push_back({from, to, kind});
  };
  const std::uint32_t files = (nodes + 7) / 8;
  for (std::uint32_t f = 0; f < files; ++f) {
    for (std::uint32_t k = 1; k < 8; ++k) add(f * 8, f * 8 + k, EdgeKind::Contains);
    if (f >= 1) add(f * 8, (f - 1) * 8, EdgeKind::Imports);
    if (f >= 2) add(f * 8, (f - 2) * 8, EdgeKind::Imports);
  }
  std::uint64_t seed = 0x9e3779b97f4a7c15ull;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(seed >> 33);
  };
  const EdgeKind kinds[] = {EdgeKind::References, EdgeKind::Instantiates, EdgeKind::Imports,
                            EdgeKind::MutatesState, EdgeKind::Inherits};
  while (s.edges.size() < edges) {
    const std::uint32_t from = next() % nodes;
    const std::uint32_t file = from / 8 + next() % 7;  // a nearby file, up to six ahead
    const std::uint32_t to = file * 8 + 1 + next() % 7;
    if (from % 8 == 0 || to >= nodes || to == from) continue;
    add(from, to, kinds[next() % 5]);
  }
  return s;
}

// A state with the graph published as the jobs publish it, the map in the full-map mode.
struct MapHarness {
  MapHarness(ui::TestApp& t, const GraphSnapshot& graph, std::optional<std::uint32_t> select) {
    std::string dir = (std::filesystem::temp_directory_path() / "vy-map-bench-XXXXXX").string();
    state_dir = ::mkdtemp(dir.data());
    ::setenv("OSTREL_STATE_DIR", state_dir.c_str(), 1);
    state = load_app_state(std::make_shared<Runtime>(1), unwired_job_launcher(),
                           std::make_shared<MemoryCredentialStore>());
    state->map_layout.write()->sync_from_graph(graph);
    *state->graph_snapshot.write() = graph;
    raise_graph_revision(*state);
    window =
        std::make_unique<ui::TestWindow>(t, ui::Size{1440, 900}, [&](ui::Window& w, ui::App& app) {
          view = ArchMapView::create(w, app, state);
          return ui::AnyView(view);
        });
    view.update(t.app(), [&](ArchMapView& map, ui::Context<ArchMapView>& cx) {
      map.confirm_full_map();
      map.selected_node = select;
      cx.notify();
    });
    window->draw();
    // The frame that measured the board asks for the next one, which fits the view to the cards.
    t.run_pending();
    window->draw_if_needed();
    window->render();
  }
  ~MapHarness() {
    window.reset();
    std::error_code ignored;
    std::filesystem::remove_all(state_dir, ignored);
  }
  // A frame as the workspace's refresh draws it: every view renders again.
  void full_frame() {
    window->draw();
    window->render();
  }
  // The same frame with nothing changed, painted whole.
  void idle_frame() {
    window->window().draw();
    window->invalidate_image();
    window->render();
  }
  const ArchMapView& map(ui::TestApp& t) { return view.read(t.app()); }

  std::filesystem::path state_dir;
  std::shared_ptr<AppState> state;
  ui::Entity<ArchMapView> view;
  std::unique_ptr<ui::TestWindow> window;
};

void report(benchmark::State& state, const char* prefix, ui::TestApp& t, MapHarness& h) {
  state.counters[std::string(prefix) + "_cards"] =
      static_cast<double>(h.map(t).frame().visible_ids().size());
  state.counters[std::string(prefix) + "_edges"] =
      static_cast<double>(h.map(t).frame().drawn_edges().size());
}

// A smoke run draws a graph of 240 nodes in place of the large one.
void full_map_pair(benchmark::State& state, std::uint32_t nodes, std::size_t edges, bool selected) {
  nodes = vy::bench::sized(nodes, 240u);
  edges = vy::bench::sized(edges, std::size_t{360});
  ui::TestApp t;
  t.app().set_asset_source(make_embedded_asset_source());
  MapHarness large(t, generate_graph(nodes, edges),
                   selected ? std::optional(8u * 90) : std::nullopt);
  MapHarness small(t, generate_graph(20, 30), selected ? std::optional(8u) : std::nullopt);
  vy::bench::time_pair(
      state, "large", [&] { large.full_frame(); }, "small", [&] { small.full_frame(); });
  report(state, "large", t, large);
  report(state, "small", t, small);
  state.counters["safe_mode"] = large.map(t).frame().safe_mode();
  state.counters["goal_ratio"] = 2;
}

void BM_FullMap2000SafeModeVs20(benchmark::State& state) {
  full_map_pair(state, 2000, 3000, false);
}
void BM_FullMap2000SafeModeVs20Selected(benchmark::State& state) {
  full_map_pair(state, 2000, 3000, true);
}
void BM_FullMap1000Vs20(benchmark::State& state) {
  full_map_pair(state, 1000, 2000, false);
}
void BM_FullMap1000Vs20Selected(benchmark::State& state) {
  full_map_pair(state, 1000, 2000, true);
}

// A point of the cards' area that no card covers.
ui::Point empty_board_point(ui::TestApp& t, MapHarness& h) {
  const auto area = h.window->find_by_id("arch-map-cards-area");
  const ArchMapView& map = h.map(t);
  if (!area || !map.board_picture()) return {60, 860};
  const ui::Point offset =
      area->bounds.origin + ui::Point{std::round(map.pan.x), std::round(map.pan.y)};
  for (float y = area->bounds.bottom() - 8; y > area->bounds.top(); y -= 16) {
    for (float x = area->bounds.left() + 8; x < area->bounds.right(); x += 16) {
      const ui::Point p{x, y};
      const bool covered =
          std::any_of(map.board_picture()->cards.begin(), map.board_picture()->cards.end(),
                      [&](const CardPicture& c) {
                        return ui::Bounds{c.rect.origin + offset, c.rect.size}.contains(p);
                      });
      if (!covered) return p;
    }
  }
  return {area->bounds.left() + 8, area->bounds.bottom() - 8};
}

// A press on the empty board (or on a card), then one pressed move per step, back and forth.
void drag_pair(benchmark::State& state, bool node) {
  ui::TestApp t;
  t.app().set_asset_source(make_embedded_asset_source());
  MapHarness h(t, generate_graph(vy::bench::sized(2000u, 240u), vy::bench::sized(3000u, 360u)),
               std::nullopt);
  ui::Point start = empty_board_point(t, h);
  if (node) {
    // The label of the first card drawn inside the board.
    const auto board = h.window->find_by_id("arch-map-board-scroll");
    bool found = false;
    for (const CardPicture& card : h.map(t).board_picture()->cards) {
      for (const ui::ElementInfo& e : h.window->find_all_by_text(card.label)) {
        if (board && board->bounds.contains(e.center())) start = e.center(), found = true;
      }
      if (found) break;
    }
  }
  h.window->mouse_move(start);
  h.window->mouse_down(start);
  int step = 0;
  vy::bench::time_pair(
      state, node ? "drag_step" : "pan_step",
      [&] {
        const float dx = (step++ % 2) ? -1.0f : 1.0f;
        h.window->mouse_move({start.x + dx, start.y + dx}, true);
        h.window->render();
      },
      "idle", [&] { h.idle_frame(); });
  const ArchMapView& map = h.map(t);
  state.counters["goal_ratio"] = 1.2;
  state.counters["dragging"] = node ? map.node_drag.has_value() : map.pan_drag.has_value();
  h.window->mouse_up(start);
}

void BM_PanStepVsIdle2000(benchmark::State& state) {
  drag_pair(state, false);
}
void BM_NodeDragStepVsIdle2000(benchmark::State& state) {
  drag_pair(state, true);
}

}  // namespace

BENCHMARK(BM_FullMap2000SafeModeVs20)->Unit(benchmark::kMillisecond)->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_FullMap2000SafeModeVs20Selected)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_FullMap1000Vs20)->Unit(benchmark::kMillisecond)->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_FullMap1000Vs20Selected)->Unit(benchmark::kMillisecond)->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_PanStepVsIdle2000)->Unit(benchmark::kMillisecond)->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_NodeDragStepVsIdle2000)->Unit(benchmark::kMillisecond)->Apply(vy::bench::run_for<2>);

BENCHMARK_MAIN();
