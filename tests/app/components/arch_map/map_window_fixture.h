// The map in a headless 1440 × 900 window over a small project: a TSX component and its loader in
// web/App.tsx, a route and its handler in server/routes.ts, a table in db/schema.sql and a helper
// in lib/util.ts, laid out on a grid so every card has its own place.
#pragma once

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/assets/embedded_asset_source.h"
#include "app/components/arch_map/map_fixtures.h"
#include "app/components/arch_map/map_state_fixture.h"
#include "ui/platform/qt/test_window.h"

namespace vy::app::testing {

struct SmallProject {
  GraphBuilder g;
  std::uint32_t app_file, app, load, routes_file, endpoint, handler, schema_file, table, util_file,
      util;
  SmallProject() {
    app_file = g.file("web/App.tsx");
    app = g.symbol(NodeKindTag::UiComponent, "App", "web/App.tsx", GraphSourceSpan{3, 2, 9, 1});
    load = g.symbol(NodeKindTag::Function, "load", "web/App.tsx", GraphSourceSpan{4, 4, 6, 5});
    routes_file = g.file("server/routes.ts");
    endpoint = g.add(NodeKind::api_endpoint("GET", "/api/users", "listUsers"), "GET /api/users",
                     "API Endpoint", "server/routes.ts");
    handler = g.function("listUsers", "server/routes.ts");
    schema_file = g.file("db/schema.sql");
    table = g.symbol(NodeKindTag::DbModel, "users", "db/schema.sql");
    util_file = g.file("lib/util.ts");
    util = g.function("util", "lib/util.ts");
    g.edge(app_file, app, EdgeKind::Contains);
    g.edge(app_file, load, EdgeKind::Contains);
    g.edge(app, load, EdgeKind::References);
    g.edge(load, endpoint, EdgeKind::References);
    g.edge(endpoint, handler, EdgeKind::References);
    g.edge(handler, table, EdgeKind::References);
    g.edge(routes_file, endpoint, EdgeKind::Contains);
    g.edge(routes_file, handler, EdgeKind::Contains);
    g.edge(schema_file, table, EdgeKind::Contains);
    g.edge(util_file, util, EdgeKind::Contains);
    g.edge(app, util, EdgeKind::Imports);
  }
};

class MapWindowTest : public ::testing::Test, protected StateFixture {
 protected:
  void SetUp() override {
    t.app().set_asset_source(make_embedded_asset_source());
    state->workspace.write()->workspace_root = folder.path();
  }

  // Publishes the snapshot and puts node i of every three in a column 200 layout units apart,
  // 100 apart in the column, so that the board scale is 1.8 and cards stand on whole pixels.
  void publish(const GraphSnapshot& snapshot, bool grid = true) {
    publish_snapshot(*state, snapshot);
    if (!grid) return;
    auto layout = state->map_layout.write();
    for (std::size_t i = 0; i < layout->nodes.size(); ++i) {
      layout->nodes[i].x = 200.0f * static_cast<float>(std::min<std::size_t>(i / 3, 2));
      layout->nodes[i].y = 100.0f * static_cast<float>(i < 6 ? i % 3 : i - 6);
    }
  }

  void open(ui::Size size = {1440, 900}) {
    window = std::make_unique<ui::TestWindow>(t, size, [this](ui::Window& w, ui::App& app) {
      view = ArchMapView::create(w, app, state);
      return ui::AnyView(view);
    });
    window->draw();
    settle();
  }
  // The frame that measured the board asks for the next one, which fits the view.
  void settle() {
    t.run_pending();
    window->draw_if_needed();
  }

  const ArchMapView& map() { return view.read(t.app()); }
  // The state changed outside the view: the workspace's refresh loop renders again.
  void refresh() {
    window->draw();
    settle();
  }

  // The board's cards where the window shows them: the picture's rectangles moved by the pan into
  // the area of the cards.
  std::vector<std::pair<std::string, ui::Bounds>> shown_cards() {
    settle();
    std::vector<std::pair<std::string, ui::Bounds>> out;
    auto area = window->find_by_id("arch-map-cards-area");
    const BoardPicture* picture = map().board_picture();
    if (!area || !picture) return out;
    const ui::Point offset{area->bounds.left() + std::round(map().pan.x),
                           area->bounds.top() + std::round(map().pan.y)};
    for (const CardPicture& card : picture->cards) {
      out.emplace_back(card.label, ui::Bounds{card.rect.origin + offset, card.rect.size});
    }
    return out;
  }

  std::optional<ui::ElementInfo> within(const std::string& text, const std::string& region_id) {
    auto region = window->find_by_id(region_id);
    if (!region) return std::nullopt;
    for (const ui::ElementInfo& e : window->find_all_by_text(text)) {
      if (region->bounds.contains(e.center())) return e;
    }
    return std::nullopt;
  }
  // The centre of the board card whose label is `label`.
  ui::Point card(const std::string& label) {
    auto text = within(label, "arch-map-board-scroll");
    EXPECT_TRUE(text) << label;
    return text ? text->center() : ui::Point{};
  }
  // A card's border box, from its label line (12 px padding and a 1 px border to its left, 8 px
  // and 1 px above it).
  ui::Bounds card_bounds(const std::string& label, float width, float height = 56) {
    auto text = within(label, "arch-map-board-scroll");
    EXPECT_TRUE(text) << label;
    if (!text) return {};
    return {{text->bounds.left() - 13, text->bounds.top() - 9}, {width, height}};
  }
  ui::Point center_of(const std::string& id) {
    auto e = window->find_by_id(id);
    EXPECT_TRUE(e) << id;
    return e ? e->center() : ui::Point{};
  }
  bool shows(const std::string& text) { return window->find_by_text(text).has_value(); }

  ui::TestApp t;
  ui::Entity<ArchMapView> view;
  std::unique_ptr<ui::TestWindow> window;
};

}  // namespace vy::app::testing
