// The editor of the real program, driven by keys and clicks on a workspace given as the program's
// argument: files opened through the palette, a click into the code area, typing and ctrl-s save
// the exact bytes; ctrl-w keeps a tab with unsaved text and closes a saved one; the end of a line
// of millions of characters is drawn at the caret.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/assets/theme_palette.h"
#include "real_road.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

using test::Rgb;

constexpr int kCodeRowHeight = 21;
// The gutter runs down the code area's left edge; its caret row's number is drawn in the warning
// colour.
constexpr int kGutterLeft = road::kCentreLeft, kGutterRight = road::kCentreLeft + 36;
// Right of the short file's text, inside the code area.
constexpr int kPastTextX = road::kCentreLeft + 400;
// The band of the tab strip, where a dirty tab shows its marker in the warning colour.
constexpr int kTabStripTop = road::kToolbarHeight + 36, kTabStripBottom = road::kToolbarHeight + 80;

// Three rows: "alpha", "beta" and the empty one after the last line end.
const std::string kShortText = "alpha\nbeta\n";

std::string long_text() {
  std::string text;
  for (int line = 1; line <= 50; ++line) text += "line " + std::to_string(line) + "\n";
  return text;
}

// The warning colour, its glyphs' smoothed edges too; the other texts of the editor are grey, white
// or blue.
bool orange(Rgb pixel) {
  return pixel.r - pixel.b > 80;
}

class RealEditorRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = ws_.mkdir("project");
    ws_.write_file("project/notes.txt", kShortText);
    ws_.write_file("project/todo.txt", long_text());
  }

  std::unique_ptr<test::RealIde> start() {
    test::RealIdeOptions options = road::dark_start(ws_.path("state"));
    options.args = {project_.string()};
    options.cwd = ws_.root();
    auto ide = road::start(display_, std::move(options));
    if (ide->window() == 0) return ide;
    EXPECT_TRUE(ide->wait_until([&] {
      const auto session = road::stored_session(*ide);
      return session && session->workspace_root == project_.string();
    })) << road::describe(road::stored_session(*ide));
    return ide;
  }

  // Which file the editor shows, by the line count its status line reads.
  static bool shows_lines(test::RealIde& ide, int lines) {
    const std::optional<test::WindowLayout> layout = ide.layout();
    const test::LaidOut* status = layout ? layout->div("editor-status-right") : nullptr;
    if (status == nullptr) return false;
    for (const test::LaidOut* text : layout->texts_in(*status)) {
      if (text->text.ends_with("lines: " + std::to_string(lines))) return true;
    }
    return false;
  }
  static bool shows_long_file(test::RealIde& ide) { return shows_lines(ide, 51); }
  static bool shows_short_file(test::RealIde& ide) { return shows_lines(ide, 3); }
  static bool shows_dirty_tab(test::RealIde& ide) {
    const test::WindowImage strip = ide.capture();
    if (strip.empty()) return false;
    int marker = 0;
    for (int y = kTabStripTop; y < kTabStripBottom; ++y) {
      for (int x = road::kCentreLeft; x < road::kCentreRight; ++x) marker += orange(strip.at(x, y));
    }
    return marker > 10;
  }

  // The middle of the gutter's caret row; nullopt while no caret row is drawn.
  static std::optional<int> caret_row_middle(test::RealIde& ide) {
    const test::WindowImage image = ide.capture();
    if (image.empty()) return std::nullopt;
    int top = -1, bottom = -1;
    for (int y = road::kToolbarHeight; y < image.height; ++y) {
      for (int x = kGutterLeft; x < kGutterRight; ++x) {
        if (!orange(image.at(x, y))) continue;
        if (top < 0) top = y;
        bottom = y;
      }
    }
    if (top < 0) return std::nullopt;
    return (top + bottom) / 2;
  }

  // Opens the file through the palette and waits until the editor shows it. A plain open puts the
  // caret on the first line: the first one tells where the code rows lie.
  void open(test::RealIde& ide, const std::string& name, bool long_file) {
    ASSERT_TRUE(road::choose_file_in_palette(ide, "/" + name));
    ASSERT_TRUE(road::wait_for_active_file(ide, name));
    ASSERT_TRUE(ide.wait_until([&] {
      return long_file ? shows_long_file(ide) : shows_short_file(ide);
    })) << name
        << " is not drawn";
    if (first_row_) return;
    ASSERT_TRUE(ide.wait_until([&] { return (first_row_ = caret_row_middle(ide)).has_value(); }))
        << "no caret row in the gutter";
  }

  // Clicks into the code area at `x`, `below` px under the middle of the row (zero-based), and
  // waits until the caret is drawn on that row.
  void click_row(test::RealIde& ide, int row, int x, int below = 0) {
    ASSERT_TRUE(first_row_);
    const int target = *first_row_ + row * kCodeRowHeight;
    ASSERT_TRUE(ide.click(x, target + below)) << ide.failure();
    ASSERT_TRUE(ide.wait_until([&] {
      const auto now = caret_row_middle(ide);
      return now && std::abs(*now - target) <= 6;
    })) << "the click did not move the caret: row at "
        << caret_row_middle(ide).value_or(-1) << ", expected " << target;
  }

  // The bytes on disk and the tab drawn saved: the file is renamed into place before the save's
  // outcome reaches the window, and a close in between rightly asks about the unsaved document.
  bool wait_for_saved(test::RealIde& ide, const std::string& name, const std::string& bytes) {
    return ide.wait_until(
        [&] { return ws_.read_file("project/" + name) == bytes && !shows_dirty_tab(ide); });
  }

  test::TempWorkspace ws_{"vy-real-editor"};
  test::VirtualDisplay display_;
  std::filesystem::path project_;
  std::optional<int> first_row_;  // the middle of the first code row
};

TEST_F(RealEditorRoad, AClickTypingAndCtrlSSaveExactlyTheTypedBytes) {
  auto ide = start();
  ASSERT_NE(ide->window(), 0u);
  open(*ide, "notes.txt", false);

  // Far below the last row, right of the text: the caret goes to the end of the text.
  ASSERT_NO_FATAL_FAILURE(click_row(*ide, 2, kPastTextX, 200));
  ASSERT_TRUE(ide->type("gamma = 3;")) << ide->failure();
  ASSERT_TRUE(ide->key("ctrl+s")) << ide->failure();
  EXPECT_TRUE(wait_for_saved(*ide, "notes.txt", kShortText + "gamma = 3;"))
      << ws_.read_file("project/notes.txt");
  ASSERT_TRUE(ide->close_window());
  road::expect_clean_end(*ide);
}

// The Save button pressed with the mouse writes the file and leaves the keys with the editor: Up
// moves the caret a row up and typed text lands there, as a ctrl-s then writes.
TEST_F(RealEditorRoad, AfterTheSaveButtonTheKeysGoOnToTheEditor) {
  auto ide = start();
  ASSERT_NE(ide->window(), 0u);
  open(*ide, "notes.txt", false);
  ASSERT_NO_FATAL_FAILURE(click_row(*ide, 2, kPastTextX, 200));
  ASSERT_TRUE(ide->type("gamma")) << ide->failure();
  std::optional<test::WindowLayout> layout;
  ASSERT_TRUE(ide->wait_until([&] {
    layout = ide->layout();
    return layout && layout->div("editor-button:Save") != nullptr && shows_dirty_tab(*ide);
  }));
  const test::LaidOut* save = layout->div("editor-button:Save");
  ASSERT_TRUE(
      ide->click(static_cast<int>(save->x + save->w / 2), static_cast<int>(save->y + save->h / 2)))
      << ide->failure();
  ASSERT_TRUE(wait_for_saved(*ide, "notes.txt", kShortText + "gamma"))
      << ws_.read_file("project/notes.txt");

  ASSERT_TRUE(ide->key("Up")) << ide->failure();
  const int row_1 = *first_row_ + kCodeRowHeight;
  EXPECT_TRUE(ide->wait_until([&] {
    const auto now = caret_row_middle(*ide);
    return now && std::abs(*now - row_1) <= 6;
  })) << "Up did not move the caret: row at "
      << caret_row_middle(*ide).value_or(-1);
  ASSERT_TRUE(ide->type("Z")) << ide->failure();
  ASSERT_TRUE(ide->key("ctrl+s")) << ide->failure();
  EXPECT_TRUE(wait_for_saved(*ide, "notes.txt", "alpha\nbetaZ\ngamma"))
      << ws_.read_file("project/notes.txt");
  ASSERT_TRUE(ide->close_window());
  road::expect_clean_end(*ide);
}

// With the dirty tab first and the saved one after it: ctrl-w on the dirty one leaves both, so the
// saved one's close focuses the dirty one, whose unsaved text a ctrl-s then writes.
TEST_F(RealEditorRoad, CtrlWKeepsADirtyTabWithItsTextAndClosesASavedOne) {
  auto ide = start();
  ASSERT_NE(ide->window(), 0u);
  open(*ide, "notes.txt", false);
  open(*ide, "todo.txt", true);
  // Keys reach the editor once the code area has the focus.
  ASSERT_NO_FATAL_FAILURE(click_row(*ide, 1, kPastTextX));
  ASSERT_TRUE(ide->key("ctrl+Tab")) << ide->failure();
  ASSERT_TRUE(road::wait_for_active_file(*ide, "notes.txt"));
  ASSERT_TRUE(ide->wait_until([&] { return shows_short_file(*ide); }));

  ASSERT_NO_FATAL_FAILURE(click_row(*ide, 2, kPastTextX));
  ASSERT_TRUE(ide->type("unsaved")) << ide->failure();
  ASSERT_TRUE(ide->wait_until([&] { return shows_dirty_tab(*ide); })) << "no dirty tab drawn";
  ASSERT_TRUE(ide->key("ctrl+w")) << ide->failure();

  ASSERT_TRUE(ide->key("ctrl+Tab")) << ide->failure();
  ASSERT_TRUE(road::wait_for_active_file(*ide, "todo.txt"));
  ASSERT_TRUE(ide->wait_until([&] { return shows_long_file(*ide); }));
  ASSERT_TRUE(ide->key("ctrl+w")) << ide->failure();
  EXPECT_TRUE(road::wait_for_active_file(*ide, "notes.txt"));
  EXPECT_TRUE(ide->wait_until([&] { return shows_short_file(*ide) && shows_dirty_tab(*ide); }));
  EXPECT_EQ(ws_.read_file("project/notes.txt"), kShortText);

  ASSERT_TRUE(ide->key("ctrl+s")) << ide->failure();
  EXPECT_TRUE(wait_for_saved(*ide, "notes.txt", kShortText + "unsaved"))
      << ws_.read_file("project/notes.txt");
  EXPECT_EQ(ws_.read_file("project/todo.txt"), long_text());
  ASSERT_TRUE(ide->close_window());
  road::expect_clean_end(*ide);
}

// One line of minified code of 1.1 M and 3 M characters: after End, the line's end is drawn on the
// caret's row inside the code area, and the typed characters show there and in the status line.
TEST_F(RealEditorRoad, TheEndOfAMinifiedLineIsDrawnAtTheCaretAndTypedCharactersShow) {
  const std::size_t lengths[] = {1'100'000, 3'000'000};
  const auto minified = [](std::size_t length) {
    std::string text;
    text.reserve(length);
    while (text.size() < length) text += "var a" + std::to_string(text.size()) + "=[1,2];";
    text.resize(length);
    return text;
  };
  for (const std::size_t length : lengths)
    ws_.write_file("project/min" + std::to_string(length) + ".js", minified(length));
  auto ide = start();
  ASSERT_NE(ide->window(), 0u);
  const auto shows_column = [&](std::size_t column) {
    const std::optional<test::WindowLayout> layout = ide->layout();
    if (!layout) return false;
    for (const test::LaidOut& e : layout->elements) {
      if (e.is_text() && e.text.ends_with("Ln 1, Col " + std::to_string(column))) return true;
    }
    return false;
  };
  // The code rows' pixels across the viewport, in a band around the caret's row.
  const auto row_band = [&](const test::LaidOut& viewport, int middle) {
    std::vector<Rgb> band;
    const test::WindowImage image = ide->capture();
    for (int y = middle - 7; y <= middle + 7; ++y) {
      for (int x = static_cast<int>(viewport.x); x < static_cast<int>(viewport.right()); ++x)
        band.push_back(image.empty() ? Rgb{} : image.at(x, y));
    }
    return band;
  };
  const auto differing = [](const std::vector<Rgb>& band, Rgb from) {
    int n = 0;
    for (const Rgb& p : band)
      n += std::abs(p.r - from.r) + std::abs(p.g - from.g) + std::abs(p.b - from.b) > 60;
    return n;
  };
  for (const std::size_t length : lengths) {
    SCOPED_TRACE(length);
    const std::string name = "min" + std::to_string(length) + ".js";
    ASSERT_TRUE(road::choose_file_in_palette(*ide, "/" + name));
    ASSERT_TRUE(road::wait_for_active_file(*ide, name));
    ASSERT_TRUE(ide->wait_until([&] { return shows_lines(*ide, 1); })) << name << " is not drawn";
    first_row_.reset();
    ASSERT_TRUE(ide->wait_until([&] { return (first_row_ = caret_row_middle(*ide)).has_value(); }))
        << "no caret row in the gutter";
    ASSERT_NO_FATAL_FAILURE(click_row(*ide, 0, kPastTextX));
    ASSERT_TRUE(ide->key("End")) << ide->failure();
    ASSERT_TRUE(ide->wait_until([&] { return shows_column(length + 1); })) << "End did not arrive";
    std::optional<test::WindowLayout> layout = ide->layout();
    ASSERT_TRUE(layout);
    const test::LaidOut* found = layout->div("editor-code-viewport");
    ASSERT_TRUE(found);
    const test::LaidOut viewport = *found;
    // The background: a pixel of the viewport well below the only line.
    const Rgb background =
        ide->pixel(static_cast<int>(viewport.x + viewport.w / 2), *first_row_ + 6 * kCodeRowHeight);
    std::vector<Rgb> before;
    EXPECT_TRUE(ide->wait_until([&] {
      before = row_band(viewport, *first_row_);
      return differing(before, background) > 200;
    })) << "the row at the line's end is blank: "
        << differing(before, background) << " pixels drawn";

    ASSERT_TRUE(ide->type("xyz")) << ide->failure();
    ASSERT_TRUE(ide->wait_until([&] { return shows_column(length + 4); }))
        << "the typed characters did not arrive";
    std::vector<Rgb> after;
    EXPECT_TRUE(ide->wait_until([&] {
      after = row_band(viewport, *first_row_);
      int changed = 0;
      for (std::size_t i = 0; i < after.size() && i < before.size(); ++i) {
        const Rgb& a = after[i];
        const Rgb& b = before[i];
        changed += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60;
      }
      return changed > 20;
    })) << "the typed characters are not drawn";
    ASSERT_TRUE(ide->key("ctrl+s")) << ide->failure();
    EXPECT_TRUE(wait_for_saved(*ide, name, minified(length) + "xyz"));
  }
  ASSERT_TRUE(ide->close_window());
  road::expect_clean_end(*ide);
}

}  // namespace
}  // namespace vy::app
