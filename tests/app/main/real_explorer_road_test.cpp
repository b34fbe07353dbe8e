// The explorer of the real program while a project of 2,500 files is indexed, at 1024 × 700 and
// 1440 × 900, in English and in Russian: a user's pointer comes over the explorer, the user aims at
// a file's row as drawn and presses it, at random moments of the first five seconds after the tree
// shows. Every press opens the row aimed at; while the pointer is inside the explorer its rows do
// not move, and the indexing card keeps one height from its first frame to its last.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "real_road.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

using test::LaidOut;
using test::WindowLayout;
using test::WindowSize;

constexpr int kPresses = 25;
constexpr auto kEarly = std::chrono::seconds(5);
const char* const kTargets[] = {"readme.md", "package.json", "LICENSE"};

void write_project(const test::TempWorkspace& ws) {
  ws.write_file("many/readme.md", "# many\n");
  ws.write_file("many/package.json", "{\"name\": \"many\"}\n");
  ws.write_file("many/LICENSE", "MIT\n");
  for (int f = 0; f < 2500; ++f) {
    const std::string n = std::to_string(f);
    std::string text;
    if (f > 0)
      text +=
          "import { f" + std::to_string(f - 1) + " } from './m" + std::to_string(f - 1) + "';\n";
    text += "export function f" + n + "(x: number): number { return x + " + n + "; }\n";
    ws.write_file("many/src/m" + n + ".ts", text);
  }
}

int centre_x(const LaidOut& e) {
  return static_cast<int>(e.x + e.w / 2);
}
int centre_y(const LaidOut& e) {
  return static_cast<int>(e.y + e.h / 2);
}

class RealExplorerRoad : public ::testing::TestWithParam<WindowSize> {
 protected:
  std::unique_ptr<test::RealIde> start(const std::string& locale, int run) {
    test::RealIdeOptions options = road::dark_start(ws_.path("state-" + std::to_string(run)));
    options.stored["ide.provider.locale"] = locale;
    options.stored["ide.ui.layout.v1"] =
        R"({"explorer_visible":true,"assistant_visible":true,"execution_visible":false})";
    options.args = {ws_.path("many").string()};
    options.cwd = ws_.root();
    return road::start(display_, std::move(options));
  }

  // A frame laid out at the window's new size.
  static std::optional<WindowLayout> layout_at(test::RealIde& ide, WindowSize size) {
    std::optional<WindowLayout> layout;
    if (!ide.wait_until([&] {
          layout = ide.layout();
          const LaidOut* root = layout ? layout->div("workspace-root") : nullptr;
          return root && root->w == static_cast<float>(size.width) &&
                 root->h == static_cast<float>(size.height);
        })) {
      return std::nullopt;
    }
    return layout;
  }

  // The indexing card as a frame shows it: one line at the height of its first frame.
  void check_card(const WindowLayout& layout, const std::string& where) {
    const LaidOut* card = layout.div("explorer-indexing");
    if (!card) return;
    if (!card_height_) card_height_ = card->h;
    EXPECT_FLOAT_EQ(card->h, *card_height_) << where << ": the card changed its height";
    for (const LaidOut* text : layout.texts_in(*card)) {
      EXPECT_EQ(text->lines, 1) << where << ": \"" << text->text << "\" wraps in the card";
    }
  }

  // Polls the stored session until it names a file other than `before`; that file.
  static std::optional<std::string> opened_file(test::RealIde& ide,
                                                const std::optional<std::string>& before) {
    std::optional<std::string> seen;
    ide.wait_until([&] {
      const auto session = road::stored_session(ide);
      if (!session || !session->active_file || session->active_file == before) return false;
      seen = session->active_file;
      return true;
    });
    return seen;
  }

  test::TempWorkspace ws_{"vy-real-explorer"};
  test::VirtualDisplay display_{test::VirtualDisplayOptions{.width = 1920, .height = 1080}};
  std::optional<float> card_height_;
};

TEST_P(RealExplorerRoad, EveryPressInTheFirstSecondsOpensTheRowAimedAt) {
  const WindowSize size = GetParam();
  write_project(ws_);
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  auto pause = [&](int most_ms) {
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(0, most_ms)(random)));
  };
  int presses = 0, opened = 0;
  for (int run = 0; presses < kPresses; ++run) {
    ASSERT_LT(run, 12) << "too few presses fitted in the first seconds of the runs";
    const std::string locale = run % 2 == 0 ? "en" : "ru-RU";
    card_height_.reset();
    auto ide = start(locale, run);
    ASSERT_NE(ide->window(), 0u);
    ASSERT_TRUE(ide->resize(size)) << ide->failure();
    std::optional<WindowLayout> layout = layout_at(*ide, size);
    ASSERT_TRUE(layout) << ide->failure();
    ASSERT_TRUE(ide->wait_until([&] {
      layout = ide->layout();
      return layout && layout->div("tree-row-readme.md") != nullptr;
    })) << "the tree never showed";
    const auto shown = std::chrono::steady_clock::now();
    std::optional<std::string> active;
    while (presses < kPresses && std::chrono::steady_clock::now() - shown < kEarly) {
      const std::string target = kTargets[presses % 3];
      const std::string where = locale + " press " + std::to_string(presses) + " on " + target;
      // Now and then the pointer leaves the explorer for a while, as a hand does between presses.
      if (random() % 2 == 0) {
        ASSERT_TRUE(ide->hover(size.width / 2, size.height / 2)) << ide->failure();
        pause(400);
      }
      const LaidOut* header = layout->div("explorer-header");
      ASSERT_TRUE(header) << where;
      ASSERT_TRUE(ide->hover(centre_x(*header), centre_y(*header))) << ide->failure();
      // The row as the user sees it once the pointer is over the explorer, and again just before
      // the press: it has not moved.
      std::optional<WindowLayout> seen = ide->layout();
      ASSERT_TRUE(seen) << ide->failure();
      check_card(*seen, where);
      const LaidOut* row = seen->div("tree-row-" + target);
      ASSERT_TRUE(row) << where;
      const float row_y = row->y;
      pause(300);
      layout = ide->layout();
      ASSERT_TRUE(layout) << ide->failure();
      check_card(*layout, where);
      row = layout->div("tree-row-" + target);
      ASSERT_TRUE(row) << where;
      EXPECT_FLOAT_EQ(row->y, row_y) << where << ": the row moved under the pointer";
      ASSERT_TRUE(ide->click(centre_x(*row), centre_y(*row))) << ide->failure();
      ++presses;
      const std::optional<std::string> file = opened_file(*ide, active);
      EXPECT_EQ(file.value_or("(nothing)"), target) << where;
      if (file == target) ++opened;
      active = file;
      layout = ide->layout();
      ASSERT_TRUE(layout) << ide->failure();
    }
    road::close_cleanly(*ide);
  }
  RecordProperty("opened", std::to_string(opened) + " of " + std::to_string(presses));
  EXPECT_EQ(opened, kPresses);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RealExplorerRoad,
                         ::testing::Values(WindowSize{1024, 700}, WindowSize{1440, 900}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace vy::app
