// The execution panel's terminal in the real program, with a file open in the editor: a press on
// the terminal's empty space below its command line takes the keys from the editor, so the command
// then typed runs in the terminal and the open file stays as it was, on disk and in its buffer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "real_road.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

using test::LaidOut;
using test::WindowLayout;
using test::WindowSize;

bool inside(const LaidOut& inner, const LaidOut& outer) {
  constexpr float kSlack = 0.5f;
  return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack &&
         inner.right() <= outer.right() + kSlack && inner.bottom() <= outer.bottom() + kSlack;
}

const std::string kNotes = "alpha\nbeta\n";

class RealTerminalRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = ws_.mkdir("project");
    ws_.write_file("project/notes.txt", kNotes);
  }

  std::unique_ptr<test::RealIde> start(const std::string& locale = "en") {
    test::RealIdeOptions options = road::dark_start(ws_.path("state-" + locale));
    options.stored["ide.provider.locale"] = locale;
    options.stored["ide.ui.layout.v1"] =
        R"({"explorer_visible":true,"assistant_visible":true,"execution_visible":true})";
    options.stored["ide.session.v1"] =
        nlohmann::json{{"workspace_root", project_.string()}, {"active_file", "notes.txt"}}.dump();
    options.args = {project_.string()};
    options.cwd = ws_.root();
    return road::start(display_, std::move(options));
  }

  // The editor's status reads `text` (its saved state and line count) in a settled frame.
  static bool editor_status_reads(const WindowLayout& layout, const std::string& text) {
    const LaidOut* status = layout.div("editor-status-right");
    if (status == nullptr) return false;
    for (const LaidOut* shown : layout.texts_in(*status)) {
      if (shown->text == text) return true;
    }
    return false;
  }

  test::TempWorkspace ws_{"vy-real-terminal"};
  test::VirtualDisplay display_;
  std::filesystem::path project_;
};

TEST_F(RealTerminalRoad, AClickBelowTheCommandLineTakesTheKeysFromTheEditor) {
  auto ide = start();
  ASSERT_NE(ide->window(), 0u);
  std::optional<WindowLayout> layout;
  ASSERT_TRUE(ide->wait_until([&] {
    layout = ide->layout();
    return layout && editor_status_reads(*layout, "saved | lines: 3") &&
           layout->div("editor-code-viewport") != nullptr &&
           layout->div("terminal-input-row") != nullptr;
  })) << "the file and the terminal are not both drawn";

  // The editor has the keys: a click into its text.
  const LaidOut code = *layout->div("editor-code-viewport");
  ASSERT_TRUE(ide->click(static_cast<int>(code.x + 120), static_cast<int>(code.y + 10)))
      << ide->failure();

  const LaidOut output = *layout->div("execution-terminal");
  const LaidOut row = *layout->div("terminal-input-row");
  const int below_y = static_cast<int>(output.bottom()) - 6;
  ASSERT_GT(below_y, static_cast<int>(row.bottom()) + 4) << "no room below the command line";
  ASSERT_TRUE(ide->click(static_cast<int>(row.x + row.w / 2), below_y)) << ide->failure();
  ASSERT_TRUE(ide->type("echo ran > ran.txt")) << ide->failure();
  ASSERT_TRUE(ide->key("Return")) << ide->failure();

  EXPECT_TRUE(ide->wait_until([&] {
    return std::filesystem::exists(ws_.path("project/ran.txt")) &&
           ws_.read_file("project/ran.txt") == "ran\n";
  })) << "the command did not run in the terminal";
  EXPECT_EQ(ws_.read_file("project/notes.txt"), kNotes);
  EXPECT_TRUE(ide->wait_until([&] {
    layout = ide->layout();
    return layout && editor_status_reads(*layout, "saved | lines: 3");
  })) << "the editor's buffer changed";
  road::close_cleanly(*ide);
}

// The terminal's tab strip at 1024 × 700 and 1440 × 900, in both languages, with 1, 6, 12, 20
// and 40 tabs made with "+": the strip takes at most two rows, so the output keeps its room, the
// command input and "+" stay inside the panel, the newest tab is in view, and the first one can
// be reached with the wheel and pressed.
TEST_F(RealTerminalRoad, ManyTabsLeaveTheOutputTheInputAndPlusInView) {
  const WindowSize sizes[] = {{1024, 700}, {1440, 900}};
  for (const std::string locale : {"en", "ru-RU"}) {
    SCOPED_TRACE(locale);
    const std::string prefix = locale == "en" ? "Terminal " : "Терминал ";
    auto ide = start(locale);
    ASSERT_NE(ide->window(), 0u);
    std::optional<WindowLayout> layout;
    // The layout once the tab `caption` is drawn inside the strip.
    const auto settled_with = [&](const std::string& caption) {
      return ide->wait_until([&] {
        layout = ide->layout();
        if (!layout) return false;
        const LaidOut* strip = layout->div("terminal-strip");
        const LaidOut* shown = layout->text(caption);
        return strip && shown && inside(*shown, *strip) && layout->div("terminal-input");
      });
    };
    std::size_t made = 0;
    std::optional<float> first_output[2];
    for (const std::size_t count : {1, 6, 12, 20, 40}) {
      for (std::size_t at = 0; at < 2; ++at) {
        const WindowSize size = sizes[at];
        SCOPED_TRACE(std::to_string(count) + " tabs at " + std::to_string(size.width));
        ASSERT_TRUE(ide->resize(size)) << ide->failure();
        ASSERT_TRUE(ide->wait_until([&] {
          layout = ide->layout();
          return layout && layout->div("terminal-new");
        }));
        while (made < count) {
          const LaidOut plus = *layout->div("terminal-new");
          ASSERT_TRUE(ide->click(static_cast<int>(plus.x + plus.w / 2),
                                 static_cast<int>(plus.y + plus.h / 2)))
              << ide->failure();
          ++made;
          ASSERT_TRUE(settled_with(prefix + std::to_string(made))) << "tab " << made;
        }
        ASSERT_TRUE(settled_with(prefix + std::to_string(made)));
        const LaidOut panel = *layout->div("execution-panel");
        const LaidOut output = *layout->div("execution-terminal");
        const LaidOut strip = *layout->div("terminal-strip");
        const LaidOut window{
            "", "", 0, 0, static_cast<float>(size.width), static_cast<float>(size.height)};
        EXPECT_TRUE(inside(panel, window));
        EXPECT_LE(strip.h, 2 * 30 + 4 + 0.5f) << "two rows at most";
        if (!first_output[at]) first_output[at] = output.h;
        EXPECT_GE(output.h, *first_output[at] - 34.5f) << "the output keeps its room";
        EXPECT_TRUE(inside(*layout->div("terminal-input"), output));
        EXPECT_TRUE(inside(*layout->div("terminal-new"), panel));
      }
    }
    // The first tab is reached with the wheel over the strip and pressed.
    const LaidOut strip = *layout->div("terminal-strip");
    const std::string first = prefix + "1";
    for (int step = 0; step < 60; ++step) {
      const LaidOut* shown = layout->text(first);
      if (shown && inside(*shown, strip)) break;
      ASSERT_TRUE(ide->click(static_cast<int>(strip.x + strip.w / 2),
                             static_cast<int>(strip.y + strip.h / 2), 4))
          << ide->failure();
      ASSERT_TRUE(ide->wait_until([&] { return (layout = ide->layout()).has_value(); }));
    }
    const LaidOut* shown = layout->text(first);
    ASSERT_TRUE(shown && inside(*shown, strip)) << "the first tab cannot be reached";
    ASSERT_TRUE(ide->click(static_cast<int>(shown->x + shown->w / 2),
                           static_cast<int>(shown->y + shown->h / 2)))
        << ide->failure();
    EXPECT_TRUE(settled_with(first));
    road::close_cleanly(*ide);
  }
}

}  // namespace
}  // namespace vy::app
