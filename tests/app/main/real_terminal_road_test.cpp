// The execution panel's terminal in the real program, with a file open in the editor: a press on
// the terminal's empty space below its command line takes the keys from the editor, so the command
// then typed runs in the terminal and the open file stays as it was, on disk and in its buffer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

#include "real_road.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

using test::LaidOut;
using test::WindowLayout;

const std::string kNotes = "alpha\nbeta\n";

class RealTerminalRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = ws_.mkdir("project");
    ws_.write_file("project/notes.txt", kNotes);
  }

  std::unique_ptr<test::RealIde> start() {
    test::RealIdeOptions options = road::dark_start(ws_.path("state"));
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

}  // namespace
}  // namespace vy::app
