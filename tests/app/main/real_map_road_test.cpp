// The architecture map of the real program, in English and in Russian, read from the laid-out
// frames the program reports. The view opens fitted to its cards: at 1920 × 1080 every card of a
// small project's Context map and full map lies inside the cards' area of the board; at 1024 × 700,
// where the board beside the inspector is too narrow for them at any zoom, the reset keeps the
// selected file's card in view at the smallest zoom, and a file of 140 nodes opens there with its
// card in the middle. No card is drawn under the inspector, a workspace of 500 files (3,000 nodes)
// draws its safe-mode slice of File cards below the notice, and so does Python's standard library
// (22,000 nodes), filling the board with them at both sizes. With VY_LOOK_DIR set, each view is
// also kept there as a PPM image to look at.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "real_road.h"
#include "support/temp_workspace.h"
#include "support/test_dirs.h"

namespace vy::app {
namespace {

using test::LaidOut;
using test::WindowLayout;
using test::WindowSize;

constexpr WindowSize kSmallest{1024, 700};
constexpr WindowSize kWide{1920, 1080};
// The most File cards the safe-mode slice draws.
constexpr std::size_t kSlice = 180;

bool overlap(const LaidOut& a, const LaidOut& b) {
  return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

// What a frame of the map shows.
struct MapFrame {
  WindowLayout layout;
  std::size_t scoped_nodes = 0;            // the counts badge
  std::vector<const LaidOut*> card_texts;  // wholly inside the cards' area: two per card
  std::vector<const LaidOut*> cards;       // the box of every card drawn, in view or not
  const LaidOut* area = nullptr;
  const LaidOut* inspector = nullptr;
  const LaidOut* text(const std::string& s) const { return layout.text(s); }
  // The label or kind line of a card in view.
  const LaidOut* card_text(const std::string& s) const {
    for (const LaidOut* e : card_texts) {
      if (e->text == s) return e;
    }
    return nullptr;
  }
};

// The node count of the counts badge ("12 / 17").
std::optional<std::size_t> scoped_node_count(const LaidOut& e) {
  const auto slash = e.text.find(" / ");
  if (!e.is_text() || slash == 0 || slash == std::string::npos) return std::nullopt;
  const std::string nodes = e.text.substr(0, slash), edges = e.text.substr(slash + 3);
  auto digits = [](const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(nodes) || !digits(edges)) return std::nullopt;
  return std::stoul(nodes);
}

std::optional<MapFrame> read_map(test::RealIde& ide) {
  MapFrame frame;
  std::optional<WindowLayout> layout = ide.layout();
  if (!layout) return std::nullopt;
  frame.layout = std::move(*layout);
  frame.area = frame.layout.div("arch-map-cards-area");
  frame.inspector = frame.layout.div("arch-map-inspector");
  if (!frame.area) return std::nullopt;
  for (const LaidOut& e : frame.layout.elements) {
    if (auto nodes = scoped_node_count(e)) frame.scoped_nodes = *nodes;
  }
  for (const LaidOut* e : frame.layout.texts_in(*frame.area)) frame.card_texts.push_back(e);
  for (const LaidOut& e : frame.layout.elements) {
    if (!e.is_text() && e.id.find("arch-map-card-") != std::string::npos) frame.cards.push_back(&e);
  }
  return frame;
}

class RealMapRoad : public ::testing::TestWithParam<std::string> {
 protected:
  bool russian() const { return GetParam() == "ru-RU"; }

  // The program on `root` with `active` open, its window at `size` showing the map.
  std::unique_ptr<test::RealIde> start_on_map(const std::filesystem::path& root,
                                              const std::string& active,
                                              WindowSize size = kSmallest) {
    test::RealIdeOptions options = road::dark_start(ws_.path("state-" + active));
    options.stored["ide.provider.locale"] = GetParam();
    options.stored["ide.ui.layout.v1"] =
        R"({"explorer_visible":true,"assistant_visible":true,"execution_visible":false})";
    options.stored["ide.session.v1"] =
        nlohmann::json{{"workspace_root", root.string()}, {"active_file", active}}.dump();
    options.args = {root.string()};
    options.cwd = ws_.root();
    auto ide = road::start(display_, std::move(options));
    if (ide->window() == 0) return ide;
    EXPECT_TRUE(ide->resize(size)) << ide->failure();
    std::optional<WindowLayout> layout = layout_at(*ide, size);
    EXPECT_TRUE(layout && layout->div("architecture-tab"));
    if (const LaidOut* tab = layout ? layout->div("architecture-tab") : nullptr) {
      EXPECT_TRUE(
          ide->click(static_cast<int>(tab->x + tab->w / 2), static_cast<int>(tab->y + tab->h / 2)))
          << ide->failure();
    }
    return ide;
  }

  // A frame laid out at the window's new size: the server reports a resize before the program
  // has taken it, and a press placed by an older frame can miss.
  static std::optional<WindowLayout> layout_at(test::RealIde& ide, WindowSize size) {
    std::optional<WindowLayout> layout;
    const bool drawn = ide.wait_until([&] {
      layout = ide.layout();
      const LaidOut* root = layout ? layout->div("workspace-root") : nullptr;
      return root && root->w == static_cast<float>(size.width) &&
             root->h == static_cast<float>(size.height);
    });
    if (!drawn) return std::nullopt;
    return layout;
  }

  void press(test::RealIde& ide, const std::string& id) {
    std::optional<WindowLayout> layout;
    ASSERT_TRUE(ide.wait_until([&] {
      layout = ide.layout();
      return layout && layout->div(id) != nullptr;
    })) << id;
    const LaidOut* e = layout->div(id);
    ASSERT_TRUE(ide.click(static_cast<int>(e->x + e->w / 2), static_cast<int>(e->y + e->h / 2)))
        << ide.failure();
  }

  void open_full_map(test::RealIde& ide) {
    ASSERT_NO_FATAL_FAILURE(press(ide, "arch-map-mode-1"));
    ASSERT_NO_FATAL_FAILURE(press(ide, "arch-map-confirm-full-map"));
  }

  // Waits for a settled frame of the map that `done` accepts.
  std::optional<MapFrame> wait_for_map(test::RealIde& ide,
                                       const std::function<bool(const MapFrame&)>& done) {
    std::optional<MapFrame> frame;
    if (!ide.wait_until([&] {
          frame = read_map(ide);
          return frame && frame->scoped_nodes > 0 && done(*frame);
        })) {
      keep_look(ide, "failed");
      return std::nullopt;
    }
    return frame;
  }

  // The smallest zoom, with the card of `label` wholly in view.
  static bool in_view_at_smallest_zoom(const MapFrame& f, const std::string& label) {
    return f.text("60%") && f.card_text(label);
  }

  void expect_clear_of_inspector(const MapFrame& frame, const std::string& where) {
    if (!frame.inspector) return;
    EXPECT_FALSE(overlap(*frame.area, *frame.inspector)) << where;
    for (const LaidOut* e : frame.card_texts) {
      EXPECT_FALSE(overlap(*e, *frame.inspector)) << where << ": \"" << e->text << "\"";
    }
  }

  // Keeps the window's pixels as VY_LOOK_DIR/<name>-<language>.ppm when that folder is given.
  void keep_look(test::RealIde& ide, const std::string& name) {
    const char* dir = std::getenv("VY_LOOK_DIR");
    if (!dir) return;
    const test::WindowImage image = ide.capture();
    std::ofstream out(std::filesystem::path(dir) / (name + "-" + GetParam() + ".ppm"),
                      std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    for (const test::Rgb& p : image.pixels) out << p.r << p.g << p.b;
  }

  test::TempWorkspace ws_{"vy-real-map"};
  // Room for the wide window wherever the program puts it: pixels are read only from a window
  // wholly on the screen.
  test::VirtualDisplay display_{test::VirtualDisplayOptions{.width = 3000, .height = 1700}};
};

// Three files that import one another: 20 nodes or so, every one in the active file's slice.
void write_small_project(const test::TempWorkspace& ws) {
  ws.write_file(
      "small/src/store.ts",
      "export class Store { items: string[] = []; }\n"
      "export function createStore(): Store { return new Store(); }\n"
      "export function addItem(store: Store, item: string) { store.items.push(item); }\n");
  ws.write_file("small/src/view.ts",
                "import { Store, addItem } from './store';\n"
                "export function renderItems(store: Store): string { return store.items.join(); }\n"
                "export function onAddButtonPressed(store: Store) { addItem(store, 'new'); }\n");
  ws.write_file("small/src/app.ts",
                "import { createStore } from './store';\n"
                "import { renderItems, onAddButtonPressed } from './view';\n"
                "export function startApplication() {\n"
                "  const store = createStore();\n"
                "  onAddButtonPressed(store);\n"
                "  return renderItems(store);\n"
                "}\n");
}

TEST_P(RealMapRoad, ASmallProjectOpensWithEveryCardInViewAndANarrowBoardOnItsFilesCard) {
  write_small_project(ws_);
  auto ide = start_on_map(ws_.path("small"), "src/app.ts", kWide);
  ASSERT_NE(ide->window(), 0u);
  auto all_in_view = [](const MapFrame& f) { return f.card_texts.size() == 2 * f.scoped_nodes; };
  std::optional<MapFrame> context = wait_for_map(*ide, all_in_view);
  ASSERT_TRUE(context) << "the context map never showed every card in view";
  ASSERT_TRUE(context->inspector) << "the active file's node is selected";
  expect_clear_of_inspector(*context, "context map");
  keep_look(*ide, "small-context-1920");

  ASSERT_NO_FATAL_FAILURE(open_full_map(*ide));
  std::optional<MapFrame> full = wait_for_map(*ide, [&](const MapFrame& f) {
    return f.text(russian() ? "Весь проект" : "Entire project") && all_in_view(f);
  });
  ASSERT_TRUE(full) << "the full map never showed every card in view";
  expect_clear_of_inspector(*full, "full map");
  keep_look(*ide, "small-full-1920");

  // At 1024 × 700 the board beside the inspector holds a column or two of cards: unless they
  // fit, the reset keeps the selected file's card in view at the smallest zoom.
  ASSERT_TRUE(ide->resize(kSmallest)) << ide->failure();
  ASSERT_TRUE(layout_at(*ide, kSmallest)) << ide->failure();
  ASSERT_NO_FATAL_FAILURE(press(*ide, "arch-map-reset"));
  std::optional<MapFrame> narrow = wait_for_map(*ide, [&](const MapFrame& f) {
    return all_in_view(f) || in_view_at_smallest_zoom(f, "app.ts");
  });
  ASSERT_TRUE(narrow) << "after the reset neither every card nor the file's card in view";
  expect_clear_of_inspector(*narrow, "full map at 1024 x 700");
  keep_look(*ide, "small-full-1024");
  road::close_cleanly(*ide);
}

TEST_P(RealMapRoad, AFileOf140NodesOpensAtTheSmallestZoomWithItsCardInTheMiddle) {
  std::string big;
  for (int i = 0; i < 120; ++i) {
    big += "export function isMutatingArrayMethodNumber" + std::to_string(i) +
           "(x: number): number { return x + " + std::to_string(i) + "; }\n";
  }
  for (int i = 0; i < 19; ++i) {
    big += "export class Store" + std::to_string(i) + " { value = " + std::to_string(i) + "; }\n";
  }
  ws_.write_file("big/src/big.ts", big);
  auto ide = start_on_map(ws_.path("big"), "src/big.ts");
  ASSERT_NE(ide->window(), 0u);
  for (const bool full : {false, true}) {
    const std::string where = full ? "full map" : "context map";
    if (full) {
      ASSERT_NO_FATAL_FAILURE(open_full_map(*ide));
    }
    std::optional<MapFrame> frame = wait_for_map(*ide, [&](const MapFrame& f) {
      return f.scoped_nodes == 140 && in_view_at_smallest_zoom(f, "big.ts") &&
             (!full || f.text(russian() ? "Весь проект" : "Entire project"));
    });
    ASSERT_TRUE(frame) << where << ": the file's card was never in view at 60%";
    // No zoom fits the cards on either axis: the file's card (its label line) in the middle.
    const LaidOut* card = frame->card_text("big.ts");
    EXPECT_NEAR(card->y + card->h / 2 + 12, frame->area->y + frame->area->h / 2, 8) << where;
    EXPECT_GE(frame->card_texts.size(), 2u * 3) << where;
    expect_clear_of_inspector(*frame, where);
    keep_look(*ide, full ? "big-full" : "big-context");
  }
  road::close_cleanly(*ide);
}

TEST_P(RealMapRoad, TheFullMapOf3000NodesDrawsItsSliceBelowTheSafeModeNotice) {
  for (int f = 0; f < 500; ++f) {
    std::string text;
    if (f > 0) {
      text +=
          "import { f" + std::to_string(f - 1) + "a } from './m" + std::to_string(f - 1) + "';\n";
    }
    for (const char c : std::string("abcd")) {
      text += "export function f" + std::to_string(f) + c + "(x: number) { return x; }\n";
    }
    ws_.write_file("many/src/m" + std::to_string(f) + ".ts", text);
  }
  auto ide = start_on_map(ws_.path("many"), "src/m250.ts");
  ASSERT_NE(ide->window(), 0u);
  ASSERT_NO_FATAL_FAILURE(open_full_map(*ide));
  const std::string title = russian() ? "Граф слишком большой для полного интерактивного рендера"
                                      : "Graph is too large for full interactive rendering";
  std::optional<MapFrame> frame = wait_for_map(
      *ide, [&](const MapFrame& f) { return f.text(title) && f.card_text("m250.ts"); });
  // The slice around the active file's card (how many more cards the narrow board holds whole
  // depends on where the layout puts them).
  ASSERT_TRUE(frame) << "no slice of cards under the safe-mode notice";
  EXPECT_GT(frame->scoped_nodes, 1200u);  // 2,999: the first file imports nothing
  EXPECT_LE(frame->text(title)->bottom(), frame->area->y);
  expect_clear_of_inspector(*frame, "safe mode");
  keep_look(*ide, "many-full");
  road::close_cleanly(*ide);
}

// The machine's Python standard library, as Debian's python3 (scripts/bootstrap) installs it: the
// newest /usr/lib/python3.N folder.
std::optional<std::filesystem::path> python_library() {
  std::optional<std::filesystem::path> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("python3.") ||
        !std::filesystem::is_regular_file(entry.path() / "os.py")) {
      continue;
    }
    auto minor = [](const std::filesystem::path& p) {
      return std::atoi(p.filename().string().c_str() + std::string("python3.").size());
    };
    if (!found || minor(entry.path()) > minor(*found)) found = entry.path();
  }
  return found;
}

// Copies the library's own modules (not its tests, the packages installed into it or the links to
// the machine's settings) unchanged to `to`; returns how many files.
std::size_t copy_python_modules(const std::filesystem::path& lib, const std::filesystem::path& to) {
  std::size_t files = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(lib);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory()) {
      if (name == "test" || name == "tests" || name == "idle_test" || name == "__pycache__" ||
          name.ends_with("-packages")) {
        it.disable_recursion_pending();
      }
      continue;
    }
    if (it->is_symlink() || !it->is_regular_file() || !name.ends_with(".py")) continue;
    const std::filesystem::path copy = to / it->path().lexically_relative(lib);
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(it->path(), copy);
    ++files;
  }
  return files;
}

// A real library nobody here wrote: Python's standard library, some 640 modules and 22,000 nodes,
// whose files join one another through their imports. Its full map is in safe mode, and the slice
// grown from os.py through those joins is the cap's 180 File cards (os.py alone is imported by
// more than 150 modules). At 1024 × 700 and at 1920 × 1080 the slice is laid together around the
// active file and fitted like the full map: as many of its cards in view as the board holds whole
// at the smallest zoom, below the safe-mode notice and clear of the inspector.
TEST_P(RealMapRoad, ARealLibrarysSafeModeSliceFillsTheBoardWithItsFileCards) {
  const std::optional<std::filesystem::path> lib = python_library();
  if (!lib) GTEST_SKIP() << "no Python standard library in /usr/lib (scripts/bootstrap)";
  const std::size_t files = copy_python_modules(*lib, ws_.path("pylib"));
  ASSERT_GT(files, 500u) << *lib;
  const auto started = std::chrono::steady_clock::now();
  auto ide = start_on_map(ws_.path("pylib"), "os.py");
  ASSERT_NE(ide->window(), 0u);
  ASSERT_NO_FATAL_FAILURE(open_full_map(*ide));
  const std::string title = russian() ? "Граф слишком большой для полного интерактивного рендера"
                                      : "Graph is too large for full interactive rendering";
  // The cards wholly inside the cards' area.
  auto in_view = [](const MapFrame& f) {
    std::vector<const LaidOut*> out;
    for (const LaidOut* card : f.cards) {
      if (card->x >= f.area->x - 0.5f && card->right() <= f.area->right() + 0.5f &&
          card->y >= f.area->y - 0.5f && card->bottom() <= f.area->bottom() + 0.5f) {
        out.push_back(card);
      }
    }
    return out;
  };
  RecordProperty("files", std::to_string(files));
  for (const WindowSize size : {kSmallest, kWide}) {
    const std::string where = std::to_string(size.width) + "x" + std::to_string(size.height);
    if (size.width != kSmallest.width) {
      ASSERT_TRUE(ide->resize(size)) << ide->failure();
      ASSERT_TRUE(layout_at(*ide, size)) << ide->failure();
      ASSERT_NO_FATAL_FAILURE(press(*ide, "arch-map-reset"));
    }
    // As many cards in view as the board holds whole at the smallest zoom (a card is 96 × 52 px
    // there for a label of 11 characters, 8 px apart), but for a row here and there one short
    // for cards of long labels.
    auto holds = [](const MapFrame& f) {
      return std::min(kSlice, static_cast<std::size_t>(f.area->w / 104) *
                                  static_cast<std::size_t>(f.area->h / 60));
    };
    std::string seen;
    std::optional<MapFrame> frame = wait_for_map(*ide, [&](const MapFrame& f) {
      const std::size_t shown = in_view(f).size();
      seen = std::to_string(shown) + " of " + std::to_string(f.cards.size()) +
             " cards in view on " + std::to_string(static_cast<int>(f.area->w)) + "x" +
             std::to_string(static_cast<int>(f.area->h)) + " holding " + std::to_string(holds(f));
      return f.text(title) && f.card_text("os.py") && f.cards.size() == kSlice &&
             (size.width == kSmallest.width || f.area->w > 600) && shown >= holds(f) * 4 / 5;
    });
    ASSERT_TRUE(frame) << where << ": the slice of " << kSlice
                       << " File cards never filled the board; the last frame: " << seen;
    RecordProperty("cards_" + where, seen);
    if (size.width == kSmallest.width) {
      RecordProperty("slice_shown_after_s",
                     std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::steady_clock::now() - started)
                                        .count()));
      RecordProperty("nodes", std::to_string(frame->scoped_nodes));
    }
    EXPECT_GT(frame->scoped_nodes, 20000u) << where;
    // Every card in view a File card (its kind line inside it), the notice above them.
    for (const LaidOut* card : in_view(*frame)) {
      EXPECT_TRUE(std::ranges::any_of(
          frame->card_texts,
          [&](const LaidOut* e) { return e->text == "File" && overlap(*e, *card); }))
          << where << ": " << card->id;
    }
    EXPECT_LE(frame->text(title)->bottom(), frame->area->y) << where;
    expect_clear_of_inspector(*frame, where);
    keep_look(*ide, "pylib-" + where);
  }
  road::close_cleanly(*ide);
}

INSTANTIATE_TEST_SUITE_P(Languages, RealMapRoad, ::testing::Values("en", "ru-RU"),
                         [](const auto& info) {
                           return info.param == "en" ? "English" : "Russian";
                         });

}  // namespace
}  // namespace vy::app
