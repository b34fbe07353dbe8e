// A look at the architecture map on a real window (not a test): the user road's workspace indexed
// from disk, its component's file active. Run it under the screenshot tool:
//   screenshot out.png 4 build/dev/bin/vy_arch_map_demo [context|dialog|full|panels|ru|notice|
//                                                        symbol] [WIDTHxHEIGHT] [ru]
// "symbol" selects the component's loader function; a trailing "ru" shows any look in Russian.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/assets/embedded_asset_source.h"
#include "app/components/arch_map/arch_map_view.h"
#include "app/components/arch_map/road_workspace.h"
#include "app/state/credential_store.h"
#include "support/temp_workspace.h"

using namespace vy;
using namespace vy::app;

int main(int argc, char** argv) {
  const std::string look = argc > 1 ? argv[1] : "context";
  ui::Size size{1440, 900};
  if (argc > 2) {
    const std::string wh = argv[2];
    if (const auto x = wh.find('x'); x != std::string::npos) {
      size = {std::stof(wh.substr(0, x)), std::stof(wh.substr(x + 1))};
    }
  }
  const bool russian = look == "ru" || (argc > 3 && std::string(argv[3]) == "ru");
  test::TempWorkspace state_dir("vy-map-demo-state");
  test::TempWorkspace workspace("vy-map-demo");
  ::setenv("OSTREL_STATE_DIR", state_dir.root().c_str(), 1);
  testing::write_road_workspace(workspace.root());
  const GraphSnapshot snapshot = testing::index_workspace(workspace.root());

  auto runtime = std::make_shared<Runtime>(2);
  auto state =
      load_app_state(runtime, unwired_job_launcher(), std::make_shared<MemoryCredentialStore>());
  state->map_layout.write()->sync_from_graph(snapshot);
  *state->graph_snapshot.write() = snapshot;
  raise_graph_revision(*state);
  state->workspace.write()->workspace_root = workspace.root();
  if (look != "notice") *state->active_file.write() = std::string(testing::kUserListPath);
  if (russian) state->provider_settings.write()->locale = "ru-RU";
  std::optional<std::uint32_t> symbol;
  for (const GraphNode& node : snapshot.nodes) {
    if (node.meta.title == "load" && node.meta.source_span) symbol = node.id;
  }

  return ui::App::run([&](ui::App& app) {
    app.set_asset_source(make_embedded_asset_source());
    ui::WindowOptions options;
    options.title = "Ostrel — architecture map";
    options.size = size;
    app.open_window(options, [&](ui::Window& window, ui::App& app) {
      auto view = ArchMapView::create(window, app, state);
      view.update(app, [&](ArchMapView& map, ui::Context<ArchMapView>&) {
        if (look == "dialog") map.set_map_mode(ArchMapMode::FullMap);
        if (look == "symbol" && symbol) {
          // Already following the active file: its first render keeps this selection.
          map.cached_active_file = std::string(testing::kUserListPath);
          map.selected_node = symbol;
        }
        if (look == "full" || look == "panels") map.confirm_full_map();
        if (look == "panels" || look == "ru") {
          map.show_slice_summary = true;
          map.show_legend = true;
        }
      });
      return ui::AnyView(view);
    });
  });
}
