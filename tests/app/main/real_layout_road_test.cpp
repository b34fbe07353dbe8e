// The real program's window at 1024 × 700 and 1920 × 1080, in English and in Russian, read from
// the laid-out bounds the program reports on request: the centre column keeps 480 px, and no
// one-line bar (the editor's header, tab strip and status line, the centre header, the terminal's
// bar, the status bar) grows past one line or lets its texts run into each other. The English run
// also presses what a user would (press_as_a_user).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/assets/theme_palette.h"
#include "real_road.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

using test::LaidOut;
using test::Rgb;
using test::WindowLayout;
using test::WindowSize;

// The bars that hold one line whatever the width.
const char* const kOneLineBars[] = {"centre-header",      "editor-tab-strip", "editor-header-bar",
                                    "editor-status-line", "terminal-bar",     "status-bar"};

class RealLayoutRoad : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    project_ = ws_.mkdir("project");
    ws_.mkdir("project/alpha/inner-one");
    ws_.mkdir("project/beta");
    ws_.write_file("project/src/index.ts",
                   "export function greet(name: string): string {\n  return `hello ${name}`;\n}\n");
  }

  std::unique_ptr<test::RealIde> start() {
    test::RealIdeOptions options = road::dark_start(ws_.path("state"));
    options.stored["ide.provider.locale"] = GetParam();
    options.stored["ide.ui.layout.v1"] =
        R"({"explorer_visible":true,"assistant_visible":true,"execution_visible":true})";
    options.stored["ide.session.v1"] = nlohmann::json{
        {"workspace_root", project_.string()},
        {"active_file", "src/index.ts"}}.dump();
    options.args = {project_.string()};
    options.cwd = ws_.root();
    return road::start(display_, std::move(options));
  }

  // The layout of a settled frame drawn at the size, with the file open in the editor.
  static std::optional<WindowLayout> layout_at(test::RealIde& ide, WindowSize size) {
    std::optional<WindowLayout> layout;
    const bool drawn = ide.wait_until([&] {
      layout = ide.layout();
      if (!layout) return false;
      const LaidOut* root = layout->div("workspace-root");
      return root != nullptr && root->w == static_cast<float>(size.width) &&
             root->h == static_cast<float>(size.height) &&
             layout->div("editor-status-line") != nullptr && layout->div("terminal-bar") != nullptr;
    });
    if (!drawn) return std::nullopt;
    return layout;
  }

  test::TempWorkspace ws_{"vy-real-layout"};
  test::VirtualDisplay display_{test::VirtualDisplayOptions{.width = 1920, .height = 1080}};
  std::filesystem::path project_;
};

std::string describe(const LaidOut& e) {
  return (e.is_text() ? "\"" + e.text + "\"" : e.id) + " at " + std::to_string(e.x) + "," +
         std::to_string(e.y) + " " + std::to_string(e.w) + "x" + std::to_string(e.h);
}

bool overlap(const LaidOut& a, const LaidOut& b) {
  constexpr float kTouch = 0.5f;
  return a.x < b.right() - kTouch && b.x < a.right() - kTouch && a.y < b.bottom() - kTouch &&
         b.y < a.bottom() - kTouch;
}

// Every text of the bar on one line, none over another.
void expect_one_line(const WindowLayout& layout, const LaidOut& bar, const std::string& where) {
  const std::vector<const LaidOut*> texts = layout.texts_in(bar);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i]->lines, 1) << where << describe(*texts[i]) << " in " << bar.id;
    for (std::size_t j = i + 1; j < texts.size(); ++j) {
      EXPECT_FALSE(overlap(*texts[i], *texts[j]))
          << where << describe(*texts[i]) << " runs into " << describe(*texts[j]);
    }
  }
}

// Pixels inside the element's box (2 px in from its edges) not near `colour`.
int pixels_unlike(const test::WindowImage& image, const LaidOut& box, Rgb colour) {
  int count = 0;
  for (int y = static_cast<int>(box.y) + 2; y < static_cast<int>(box.bottom()) - 2; ++y) {
    for (int x = static_cast<int>(box.x) + 2; x < static_cast<int>(box.right()) - 2; ++x) {
      if (!test::near(image.at(x, y), colour, 24)) ++count;
    }
  }
  return count;
}

int centre_x(const LaidOut& e) {
  return static_cast<int>(e.x + e.w / 2);
}
int centre_y(const LaidOut& e) {
  return static_cast<int>(e.y + e.h / 2);
}

// The toolbar's project picker, the active rail button under the pointer and Up, Down and Enter in
// our own folder dialog, each answering the first press.
void press_as_a_user(test::RealIde& ide, const WindowLayout& layout, WindowSize size) {
  // The project menu: the press on the picker lays the panel over the window's top right corner.
  const LaidOut* picker = layout.div("toolbar-project-picker");
  ASSERT_TRUE(picker);
  const int probe_x = size.width - 88 - 160, probe_y = 52 + 20;
  const Rgb under = ide.pixel(probe_x, probe_y);
  ASSERT_TRUE(ide.click(centre_x(*picker), centre_y(*picker))) << ide.failure();
  ASSERT_TRUE(ide.wait_until([&] { return ide.pixel(probe_x, probe_y) != under; }))
      << "the project menu did not open on the press";
  EXPECT_EQ(ide.pixel(probe_x, probe_y), Rgb::of(kDarkPalette.bg_surface));
  ASSERT_TRUE(ide.click(centre_x(*picker), centre_y(*picker))) << ide.failure();
  ASSERT_TRUE(ide.wait_until([&] { return ide.pixel(probe_x, probe_y) == under; }))
      << "the second press left the menu open";

  // The explorer's rail button is active: under the pointer its background is the accent and its
  // icon still shows; once the pointer has left, the hover look goes.
  const LaidOut* rail = layout.div("activity-rail-button-0");
  ASSERT_TRUE(rail);
  const Rgb accent = Rgb::of(kDarkPalette.accent);
  const int edge_x = centre_x(*rail), edge_y = static_cast<int>(rail->y) + 4;
  ASSERT_TRUE(ide.hover(centre_x(*rail), centre_y(*rail))) << ide.failure();
  ASSERT_TRUE(ide.wait_until([&] { return ide.pixel(edge_x, edge_y) == accent; }))
      << "no hover look on the rail button: " << to_string(ide.pixel(edge_x, edge_y));
  EXPECT_GT(pixels_unlike(ide.capture(), *rail, accent), 20)
      << "the icon vanished under the pointer";
  ASSERT_TRUE(ide.hover(size.width / 2, size.height - 10)) << ide.failure();
  EXPECT_TRUE(ide.wait_until([&] {
    return ide.pixel(edge_x, edge_y) == Rgb::of(kDarkPalette.accent_soft);
  })) << "the hover look stayed after the pointer left: "
      << to_string(ide.pixel(edge_x, edge_y));

  // Our own folder dialog (no desktop portal on this bus), from the menu's "Open existing
  // project": it starts in the project, Down highlights its first folder, Enter opens that one.
  ASSERT_TRUE(ide.click(centre_x(*picker), centre_y(*picker))) << ide.failure();
  std::optional<WindowLayout> now;
  ASSERT_TRUE(ide.wait_until([&] {
    now = ide.layout();
    return now && now->text("Open existing project") != nullptr;
  }));
  const LaidOut* open_row = now->text("Open existing project");
  ASSERT_TRUE(ide.click(centre_x(*open_row), centre_y(*open_row))) << ide.failure();
  ASSERT_TRUE(ide.wait_until([&] {
    now = ide.layout();
    return now && now->text("alpha") != nullptr && now->text("beta") != nullptr;
  })) << "no folder dialog listing the project";
  ASSERT_TRUE(ide.key("Down")) << ide.failure();
  ASSERT_TRUE(ide.key("Return")) << ide.failure();
  EXPECT_TRUE(ide.wait_until([&] {
    now = ide.layout();
    return now && now->text("inner-one") != nullptr;
  })) << "Enter did not open the highlighted folder";
  ASSERT_TRUE(ide.key("Escape")) << ide.failure();
}

TEST_P(RealLayoutRoad, TheCentreKeeps480PixelsAndTheBarsOneLineFrom1024By700To1920By1080) {
  auto ide = start();
  ASSERT_NE(ide->window(), 0u);
  std::map<std::string, float> wide_heights;
  for (const WindowSize size : {WindowSize{1920, 1080}, WindowSize{1024, 700}}) {
    const std::string where =
        std::to_string(size.width) + "x" + std::to_string(size.height) + " " + GetParam() + ": ";
    ASSERT_TRUE(ide->resize(size)) << ide->failure();
    const std::optional<WindowLayout> layout = layout_at(*ide, size);
    ASSERT_TRUE(layout) << where << "no frame at that size with the file open\n" << ide->output();
    const LaidOut* centre = layout->div("centre-column");
    ASSERT_TRUE(centre) << where;
    EXPECT_GE(centre->w, 480) << where;
    for (const char* id : kOneLineBars) {
      const LaidOut* bar = layout->div(id);
      ASSERT_TRUE(bar) << where << id;
      expect_one_line(*layout, *bar, where);
      if (size.width == 1920) {
        wide_heights[id] = bar->h;
      } else {
        EXPECT_FLOAT_EQ(bar->h, wide_heights[id]) << where << id << " is taller than one line";
      }
    }
    // One start does for the presses too: the narrow English window.
    if (GetParam() == "en" && size.width == 1024) {
      ASSERT_NO_FATAL_FAILURE(press_as_a_user(*ide, *layout, size));
    }
  }
  road::close_cleanly(*ide);
}

// At 1024 × 700 the rename field shows its placeholder on one line inside its border, and the
// refusal of a save over a file changed on disk shows in the status bar whole, both keys it names
// in view; while the pointer rests on it its whole text stands above the bar, inside the window.
TEST_P(RealLayoutRoad, TheRenameFieldAndTheChangedOnDiskRefusalFitTheirBoxesAt1024By700) {
  const bool ru = GetParam() == "ru-RU";
  const WindowSize size{1024, 700};
  auto ide = start();
  ASSERT_NE(ide->window(), 0u);
  ASSERT_TRUE(ide->resize(size)) << ide->failure();
  std::optional<WindowLayout> layout = layout_at(*ide, size);
  ASSERT_TRUE(layout) << ide->output();

  const std::string rename = ru ? "Переименовать символ" : "Rename symbol";
  const LaidOut* button = layout->div("editor-button:" + rename);
  ASSERT_TRUE(button);
  ASSERT_TRUE(ide->click(centre_x(*button), centre_y(*button))) << ide->failure();
  const LaidOut* placeholder = nullptr;
  const bool drawn = ide->wait_until([&] {
    layout = ide->layout();
    const LaidOut* box = layout ? layout->div("editor-rename-box") : nullptr;
    if (!box) return false;
    placeholder = nullptr;
    for (const LaidOut* text : layout->texts_in(*box)) {
      if (text->text == rename) placeholder = text;
    }
    return true;
  });
  ASSERT_TRUE(drawn) << "the rename row did not open";
  ASSERT_TRUE(placeholder) << "the placeholder runs out of the rename field";
  EXPECT_EQ(placeholder->lines, 1) << describe(*placeholder);
  ASSERT_TRUE(ide->key("Escape")) << ide->failure();

  // A typed key makes the document differ from the disk; another program then writes the file.
  ASSERT_TRUE(ide->wait_until([&] {
    layout = ide->layout();
    return layout && !layout->div("editor-rename-box") && layout->div("editor-code-viewport");
  })) << "Escape left the rename row open";
  const LaidOut* code = layout->div("editor-code-viewport");
  ASSERT_TRUE(ide->click(centre_x(*code), centre_y(*code))) << ide->failure();
  ASSERT_TRUE(ide->type("x")) << ide->failure();
  ASSERT_TRUE(ide->wait_until([&] {
    layout = ide->layout();
    const LaidOut* right = layout ? layout->div("editor-status-right") : nullptr;
    if (!right) return false;
    for (const LaidOut* text : layout->texts_in(*right)) {
      if (text->text.starts_with(ru ? "изменён" : "dirty")) return true;
    }
    return false;
  })) << "the typed key did not reach the editor";
  ws_.write_file("project/src/index.ts", "export const changed = true;\n");
  ASSERT_TRUE(ide->key("ctrl+s")) << ide->failure();
  const std::string refusal =
      ru ? "Файл src/index.ts изменён на диске после открытия: нажмите Ctrl+S ещё раз, чтобы "
           "перезаписать его, или Ctrl+R, чтобы перезагрузить"
         : "src/index.ts changed on disk since it was opened: press Ctrl+S again to overwrite it, "
           "or Ctrl+R to reload it";
  const LaidOut* message = nullptr;
  ASSERT_TRUE(ide->wait_until([&] {
    layout = ide->layout();
    message = layout ? layout->text(refusal) : nullptr;
    return message != nullptr;
  })) << "no refusal in the status bar";
  const LaidOut* bar = layout->div("status-bar");
  ASSERT_TRUE(bar);
  EXPECT_EQ(message->lines, 1) << describe(*message);
  EXPECT_FALSE(message->cut) << describe(*message) << ": its keys are cut off";
  EXPECT_GE(message->x, bar->x);
  EXPECT_LE(message->right(), bar->right() + 0.5f) << describe(*message);
  // The layout read below replaces this one, and with it `bar` and `message`.
  const float bar_top = bar->y;

  ASSERT_TRUE(ide->hover(centre_x(*message), centre_y(*message))) << ide->failure();
  const LaidOut* tip = nullptr;
  ASSERT_TRUE(ide->wait_until([&] {
    layout = ide->layout();
    tip = layout ? layout->div("status-message-tip") : nullptr;
    return tip != nullptr;
  })) << "no whole text over the status bar";
  bool whole = false;
  for (const LaidOut* text : layout->texts_in(*tip)) whole = whole || text->text == refusal;
  EXPECT_TRUE(whole) << "the tip does not hold the whole refusal";
  EXPECT_GE(tip->x, 0);
  EXPECT_GE(tip->y, 0);
  EXPECT_LE(tip->right(), static_cast<float>(size.width));
  EXPECT_LE(tip->bottom(), bar_top + 0.5f);
  // As the refusal says: the second Ctrl+S writes the file over.
  ASSERT_TRUE(ide->key("ctrl+s")) << ide->failure();
  EXPECT_TRUE(ide->wait_until([&] {
    return ws_.read_file("project/src/index.ts") != "export const changed = true;\n";
  })) << ws_.read_file("project/src/index.ts");
  road::close_cleanly(*ide);
}

INSTANTIATE_TEST_SUITE_P(Languages, RealLayoutRoad, ::testing::Values("en", "ru-RU"),
                         [](const auto& info) {
                           return info.param == "en" ? "English" : "Russian";
                         });

}  // namespace
}  // namespace vy::app
