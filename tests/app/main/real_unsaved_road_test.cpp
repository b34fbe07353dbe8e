// The unsaved-changes modal of the real program. Two files edited: the toolbar's close, the hub's
// open-project action (reached from the toolbar's project panel, its folder picked through the
// desktop portal) and a recent workspace chosen in the palette each show the modal first; Cancel,
// Escape and the backdrop keep the window, the workspace and both buffers; Save all writes both
// and closes. A restart: the window manager's close shows it too and Discard closes without
// writing. Another: SIGTERM closes without asking and logs the path it discards.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/assets/theme_palette.h"
#include "real_road.h"
#include "support/private_bus.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

using test::Rgb;
using test::WindowImage;

// The modal's card, 560 × 360 in the middle of the 1440 × 900 window, its buttons in a 72 px
// footer along its bottom edge.
constexpr int kCardLeft = (road::kWindowWidth - 560) / 2, kCardRight = kCardLeft + 560;
constexpr int kCardTop = (900 - 360) / 2, kCardBottom = kCardTop + 360;
constexpr int kFooterTop = kCardBottom - 72;
// The toolbar's close button: the last 46 px control before its 8 px right padding.
constexpr int kCloseButtonX = road::kWindowWidth - 8 - 46 / 2, kCloseButtonY = 19;
// The project panel: 320 wide, 88 from the window's right edge and 52 from its top, padding 12.
constexpr int kPanelLeft = road::kWindowWidth - 88 - 320 + 12, kPanelRight = kPanelLeft + 296;
constexpr int kPanelTop = 52;
// A band in the gutter (short of its right border) below a short file's lines: line numbers are
// drawn there for a long file only.
constexpr int kGutterLeft = road::kCentreLeft + 3, kGutterRight = road::kCentreLeft + 42;
constexpr int kLowBandTop = 500, kLowBandBottom = 540;
// Inside the code area, below a short file's text.
constexpr int kCodeAreaX = road::kCentreLeft + 400, kCodeAreaY = 350;
constexpr int kTabStripTop = road::kToolbarHeight + 36, kTabStripBottom = road::kToolbarHeight + 80;

std::string long_text() {
  std::string text;
  for (int line = 1; line <= 50; ++line) text += "line " + std::to_string(line) + "\n";
  return text;
}

// Whether line numbers are drawn low in the gutter (the gutter itself reaches the status line for
// any file).
std::optional<bool> line_numbers_low(test::RealIde& ide) {
  const WindowImage image = ide.capture();
  if (image.empty()) return std::nullopt;
  const Rgb gutter = image.at(kGutterLeft, kLowBandTop);
  for (int y = kLowBandTop; y < kLowBandBottom; ++y) {
    for (int x = kGutterLeft; x < kGutterRight; ++x) {
      if (image.at(x, y) != gutter) return true;
    }
  }
  return false;
}
bool shows_long_file(test::RealIde& ide) {
  return line_numbers_low(ide) == true;
}
bool shows_short_file(test::RealIde& ide) {
  return line_numbers_low(ide) == false;
}
// A dirty tab shows its marker in the warning colour.
bool shows_dirty_tab(test::RealIde& ide) {
  const WindowImage image = ide.capture();
  if (image.empty()) return false;
  int marker = 0;
  for (int y = kTabStripTop; y < kTabStripBottom; ++y) {
    for (int x = road::kCentreLeft; x < road::kCentreRight; ++x) {
      const Rgb pixel = image.at(x, y);
      marker += pixel.r - pixel.b > 80 ? 1 : 0;
    }
  }
  return marker > 10;
}

// The modal's card is drawn (the card's colour just inside its right edge, the backdrop just
// outside it, where the palette's wider card would still be) over a shaded window.
bool modal_shown(test::RealIde& ide) {
  const Rgb card = Rgb::of(kDarkPalette.bg);
  return ide.pixel(road::kExplorerProbeX, road::kExplorerProbeY) !=
             Rgb::of(kDarkPalette.bg_sidebar) &&
         ide.pixel(kCardRight - 10, kCardTop + 30) == card &&
         ide.pixel(kCardRight + 20, kCardTop + 30) != card;
}
bool nothing_laid_over(test::RealIde& ide) {
  return ide.pixel(road::kExplorerProbeX, road::kExplorerProbeY) ==
         Rgb::of(kDarkPalette.bg_sidebar);
}

// The runs of `colour` along row y between x0 and x1, as [first, last] pairs. A box's fill has
// one-pixel seams where its rounded corners meet its sides, so gaps of up to 3 px join a run.
std::vector<std::pair<int, int>> runs(const WindowImage& image, int y, int x0, int x1, Rgb colour) {
  std::vector<std::pair<int, int>> found;
  for (int x = x0; x < x1; ++x) {
    if (image.at(x, y) != colour) continue;
    if (!found.empty() && found.back().second >= x - 4) {
      found.back().second = x;
    } else {
      found.emplace_back(x, x);
    }
  }
  return found;
}

// Where the modal's buttons are: "Discard" and "Cancel" in the raised colour, "Save all" in the
// soft accent, read along a row just inside their top edge, above the labels.
struct ModalButtons {
  std::pair<int, int> discard, cancel, save_all;
};
std::optional<ModalButtons> modal_buttons(const WindowImage& image) {
  const Rgb soft = Rgb::of(kDarkPalette.accent_soft);
  int top = -1, bottom = -1;
  for (int y = kFooterTop; y < kCardBottom; ++y) {
    if (runs(image, y, kCardLeft, kCardRight, soft).empty()) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  if (top < 0) return std::nullopt;
  const int row = top + 3, middle = (top + bottom) / 2;
  const auto primary = runs(image, row, kCardLeft, kCardRight, soft);
  const auto secondary = runs(image, row, kCardLeft, kCardRight, Rgb::of(kDarkPalette.bg_raised));
  if (primary.size() != 1 || secondary.size() != 2) return std::nullopt;
  const auto centre = [&](std::pair<int, int> run) {
    return std::pair{(run.first + run.second) / 2, middle};
  };
  return ModalButtons{centre(secondary[0]), centre(secondary[1]), centre(primary[0])};
}

// The middle of the toolbar's project picker: the longest run of its colour across the toolbar,
// above its label.
std::optional<std::pair<int, int>> project_picker(const WindowImage& image) {
  std::optional<std::pair<int, int>> longest;
  for (const auto& run :
       runs(image, 8, 0, road::kWindowWidth, Rgb::of(kDarkPalette.bg_highlight))) {
    if (!longest || run.second - run.first > longest->second - longest->first) longest = run;
  }
  if (!longest || longest->second - longest->first < 100) return std::nullopt;
  return std::pair{(longest->first + longest->second) / 2, road::kToolbarHeight / 2};
}

// The middle of the project panel's first action ("Open existing project"): below the current
// project's card come the ACTIONS caption and then that row, each a band of rows with text.
std::optional<int> first_panel_action(const WindowImage& image) {
  const Rgb panel = Rgb::of(kDarkPalette.bg_surface), card = Rgb::of(kDarkPalette.bg_raised);
  // Down a column clear of the card's rounded corners: its first row of the card's colour, then
  // on to its last row, the softened bottom edge included.
  int card_bottom = kPanelTop;
  while (card_bottom < kPanelTop + 300 && image.at(kPanelLeft + 20, card_bottom) != card) {
    ++card_bottom;
  }
  if (card_bottom == kPanelTop + 300) return std::nullopt;
  while (card_bottom < kPanelTop + 300 && image.at(kPanelLeft + 20, card_bottom + 1) != panel) {
    ++card_bottom;
  }
  std::vector<std::pair<int, int>> bands;
  for (int y = card_bottom + 1; y < card_bottom + 120; ++y) {
    bool text = false;
    for (int x = kPanelLeft + 2; x < kPanelRight && !text; ++x) text = image.at(x, y) != panel;
    if (!text) continue;
    if (!bands.empty() && bands.back().second == y - 1) {
      bands.back().second = y;
    } else {
      bands.emplace_back(y, y);
    }
  }
  if (bands.size() < 2) return std::nullopt;
  return (bands[1].first + bands[1].second) / 2;
}

class RealUnsavedRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = ws_.mkdir("project");
    other_ = ws_.mkdir("other-project");
    ws_.write_file("project/long.txt", long_text());
    ws_.write_file("project/short.txt", "short\n");
  }

  // The first start stores the dark theme and the other project as a recent workspace; later
  // ones keep what the runs before them stored.
  std::unique_ptr<test::RealIde> start(std::optional<std::string> bus = {}) {
    test::RealIdeOptions options = road::dark_start(ws_.path("state"));
    if (ws_.exists("state/app-kv.json")) {
      options.stored.clear();
    } else {
      options.stored["ide.recentWorkspaces.v1"] = "[\"" + other_.string() + "\"]";
    }
    options.args = {project_.string()};
    options.cwd = ws_.root();
    options.bus_address = std::move(bus);
    auto ide = road::start(display_, std::move(options));
    if (ide->window() == 0) return ide;
    EXPECT_TRUE(ide->wait_until([&] { return workspace_root(*ide) == project_.string(); }))
        << road::describe(road::stored_session(*ide));
    return ide;
  }

  static std::optional<std::string> workspace_root(const test::RealIde& ide) {
    const auto session = road::stored_session(ide);
    if (!session) return std::nullopt;
    return session->workspace_root;
  }

  // Replaces the whole text of the shown file with `text` (ctrl-a, then the typing).
  static void replace_text(test::RealIde& ide, const std::string& text) {
    ASSERT_TRUE(ide.click(kCodeAreaX, kCodeAreaY)) << ide.failure();
    ASSERT_TRUE(ide.key("ctrl+a")) << ide.failure();
    ASSERT_TRUE(ide.type(text)) << ide.failure();
    ASSERT_TRUE(ide.wait_until([&] { return shows_dirty_tab(ide); })) << "no dirty tab drawn";
  }

  static void open_and_edit(test::RealIde& ide, const std::string& name, bool long_file,
                            const std::string& text) {
    ASSERT_TRUE(road::choose_file_in_palette(ide, "/" + name));
    ASSERT_TRUE(road::wait_for_active_file(ide, name));
    ASSERT_TRUE(ide.wait_until([&] {
      return long_file ? shows_long_file(ide) : shows_short_file(ide);
    })) << name;
    replace_text(ide, text);
  }

  // Waits for the modal; the first time, finds its buttons (before the pointer rests on one).
  void wait_for_modal(test::RealIde& ide) {
    ASSERT_TRUE(ide.wait_until([&] { return modal_shown(ide); }))
        << "no unsaved-changes modal: " << to_string(ide.pixel(kCardRight - 10, kCardTop + 30));
    if (buttons_) return;
    ASSERT_TRUE(ide.wait_until([&] {
      return (buttons_ = modal_buttons(ide.capture())).has_value();
    })) << "no buttons in the modal's footer";
  }
  void wait_until_gone(test::RealIde& ide) {
    ASSERT_TRUE(ide.wait_until([&] { return nothing_laid_over(ide); })) << "the modal stayed";
  }
  static void press(test::RealIde& ide, std::pair<int, int> at) {
    ASSERT_TRUE(ide.click(at.first, at.second)) << ide.failure();
  }

  test::TempWorkspace ws_{"vy-real-unsaved"};
  test::VirtualDisplay display_;
  std::filesystem::path project_, other_;
  std::optional<ModalButtons> buttons_;
};

TEST_F(RealUnsavedRoad, CloseAndWorkspaceSwitchesAskFirstAndEachAnswerDoesWhatItSays) {
  test::PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  test::FakePortalProgram portal(bus.address(), ws_.path("calls.txt"),
                                 {"--answer", "file://" + other_.string()});
  ASSERT_TRUE(portal.wait_until_serving()) << portal.output();

  {
    auto ide = start(bus.address());
    ASSERT_NE(ide->window(), 0u);
    ASSERT_NO_FATAL_FAILURE(open_and_edit(*ide, "long.txt", true, "first"));
    ASSERT_NO_FATAL_FAILURE(open_and_edit(*ide, "short.txt", false, "second"));

    // The toolbar's close: Cancel keeps the window.
    ASSERT_TRUE(ide->click(kCloseButtonX, kCloseButtonY)) << ide->failure();
    ASSERT_NO_FATAL_FAILURE(wait_for_modal(*ide));
    press(*ide, buttons_->cancel);
    ASSERT_NO_FATAL_FAILURE(wait_until_gone(*ide));
    EXPECT_FALSE(ide->exited());
    EXPECT_TRUE(shows_dirty_tab(*ide));

    // The hub's open project, from the project panel: the portal answers, the modal asks, Escape
    // keeps the workspace.
    const auto picker = project_picker(ide->capture());
    ASSERT_TRUE(picker) << "no project picker in the toolbar";
    ASSERT_TRUE(ide->click(picker->first, picker->second)) << ide->failure();
    std::optional<int> action;
    ASSERT_TRUE(ide->wait_until([&] {
      return (action = first_panel_action(ide->capture())).has_value();
    })) << "no project panel";
    ASSERT_TRUE(ide->click((kPanelLeft + kPanelRight) / 2, *action)) << ide->failure();
    ASSERT_TRUE(portal.wait_for_calls(1)) << ide->output();
    ASSERT_NO_FATAL_FAILURE(wait_for_modal(*ide));
    ASSERT_TRUE(ide->key("Escape")) << ide->failure();
    ASSERT_NO_FATAL_FAILURE(wait_until_gone(*ide));
    EXPECT_EQ(workspace_root(*ide), project_.string());

    // A recent workspace from the palette: a press on the backdrop keeps the workspace.
    ASSERT_TRUE(road::open_palette(*ide));
    ASSERT_TRUE(ide->key("ctrl+a") && ide->type("#other-project") && ide->key("Return"))
        << ide->failure();
    ASSERT_NO_FATAL_FAILURE(wait_for_modal(*ide));
    ASSERT_TRUE(ide->click(road::kExplorerProbeX, road::kExplorerProbeY)) << ide->failure();
    ASSERT_NO_FATAL_FAILURE(wait_until_gone(*ide));
    EXPECT_EQ(workspace_root(*ide), project_.string());
    EXPECT_EQ(ws_.read_file("project/long.txt"), long_text());
    EXPECT_EQ(ws_.read_file("project/short.txt"), "short\n");

    // Save all writes both buffers, then the window closes.
    ASSERT_TRUE(ide->click(kCloseButtonX, kCloseButtonY)) << ide->failure();
    ASSERT_NO_FATAL_FAILURE(wait_for_modal(*ide));
    press(*ide, buttons_->save_all);
    road::expect_clean_end(*ide);
    EXPECT_EQ(ws_.read_file("project/long.txt"), "first");
    EXPECT_EQ(ws_.read_file("project/short.txt"), "second");
  }

  // The session reopens short.txt. The window manager's close asks too; Discard writes nothing.
  {
    auto ide = start();
    ASSERT_NE(ide->window(), 0u);
    ASSERT_TRUE(road::wait_for_active_file(*ide, "short.txt"));
    ASSERT_TRUE(ide->wait_until([&] { return shows_short_file(*ide); }));
    ASSERT_NO_FATAL_FAILURE(replace_text(*ide, "discarded"));
    ASSERT_TRUE(ide->close_window());
    ASSERT_NO_FATAL_FAILURE(wait_for_modal(*ide));
    press(*ide, buttons_->discard);
    road::expect_clean_end(*ide);
    EXPECT_EQ(ws_.read_file("project/short.txt"), "second");
  }

  // SIGTERM closes without asking; the log names what it threw away.
  {
    auto ide = start();
    ASSERT_NE(ide->window(), 0u);
    ASSERT_TRUE(ide->wait_until([&] { return shows_short_file(*ide); }));
    ASSERT_NO_FATAL_FAILURE(replace_text(*ide, "lost"));
    ide->signal(SIGTERM);
    road::expect_clean_end(*ide);
    EXPECT_NE(ide->output().find("unsaved changes discarded: short.txt"), std::string::npos)
        << ide->output();
    EXPECT_EQ(ws_.read_file("project/short.txt"), "second");
  }
}

}  // namespace
}  // namespace vy::app
