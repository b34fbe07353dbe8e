// The real program on a private X server, driven with xdotool as a user would: the palette layer,
// the explorer border, the activity rail over a restart, the folder pick through the desktop portal
// and the window's close.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/assets/theme_palette.h"
#include "app/components/workspace/workspace_elements.h"
#include "crash_log_lines.h"
#include "real_road.h"
#include "support/private_bus.h"
#include "support/real_ide.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

using test::Rgb;
using testing::messages_of;

// Where the regions lie in the 1440 × 900 window: toolbar 38 px, status bar 20 px, rail 44 px,
// explorer 256 px and its 5 px border, assistant 368 px and its border.
constexpr int kMainTop = 38, kMainBottom = 880;
constexpr int kRailWidth = 44, kExplorerRight = kRailWidth + 256, kHandleWidth = 5;
constexpr int kCentreLeft = kExplorerRight + kHandleWidth, kCentreRight = 1440 - 368 - 5;
// A row of the main row below any header and above the execution panel's reach into the centre.
constexpr int kProbeRow = 600;

// A colour seen through the modal backdrop.
Rgb under_backdrop(Rgb below) {
  const double alpha = (kModalBackdrop & 0xff) / 255.0;
  const auto mix = [&](int shift, std::uint8_t under) {
    const int over = static_cast<int>((kModalBackdrop >> shift) & 0xff);
    return static_cast<std::uint8_t>(over * alpha + under * (1 - alpha) + 0.5);
  };
  return {mix(24, below.r), mix(16, below.g), mix(8, below.b)};
}

class RealWindow : public ::testing::Test {
 protected:
  std::unique_ptr<test::RealIde> start(std::optional<std::string> bus = {}) {
    test::RealIdeOptions options;
    options.state_dir = ws_.path("state");
    // The dark theme, so the colours the tests look for are known; a restart keeps what the run
    // before it stored.
    if (!ws_.exists("state/app-kv.json")) options.stored = {{"ide.ui.theme_mode", "dark"}};
    options.bus_address = std::move(bus);
    auto ide = std::make_unique<test::RealIde>(display_, std::move(options));
    EXPECT_TRUE(ide->wait_for_window()) << ide->failure() << "\n" << ide->output();
    // The pointer rests on the status bar, away from anything that changes on hover.
    if (ide->window() != 0) {
      EXPECT_TRUE(ide->hover(720, 890)) << ide->failure();
    }
    return ide;
  }

  test::TempWorkspace ws_{"vy-real-window"};
  // Room for a window wider than 1440 × 900 beside the centred one.
  test::VirtualDisplay display_{test::VirtualDisplayOptions{.width = 1920, .height = 1080}};
};

TEST_F(RealWindow, OpensAt1440By900FollowsAResizeAndItsCloseEndsTheRunCleanly) {
  auto ide = start();
  ASSERT_NE(ide->window(), 0u);
  EXPECT_EQ(ide->window_size(), (test::WindowSize{1440, 900}));
  EXPECT_EQ(ide->pixel(kCentreLeft + 20, kProbeRow), Rgb::of(kDarkPalette.bg_deep));
  const Rgb assistant = ide->pixel(1440 - 20, kProbeRow);
  EXPECT_EQ(assistant, Rgb::of(kDarkPalette.bg_surface));

  // A smaller window keeps the assistant at its right edge.
  ASSERT_TRUE(ide->resize({1300, 800})) << ide->failure();
  EXPECT_TRUE(ide->wait_until([&] {
    return ide->pixel(1300 - 20, kProbeRow) == assistant &&
           ide->pixel(1300 - 368 - 20, kProbeRow) == Rgb::of(kDarkPalette.bg_deep);
  })) << to_string(ide->pixel(1300 - 20, kProbeRow));
  road::close_cleanly(*ide);
  EXPECT_EQ(messages_of(ide->crash_log()), (std::vector<std::string>{"startup", "shutdown clean"}));
}

TEST_F(RealWindow, CtrlPLaysThePaletteLayerOverTheWindowAndABackdropPressRemovesIt) {
  auto ide = start();
  ASSERT_NE(ide->window(), 0u);
  const int x = kRailWidth + 100;  // over the explorer, outside the palette's card
  const Rgb explorer = ide->pixel(x, kProbeRow);
  ASSERT_EQ(explorer, Rgb::of(kDarkPalette.bg_sidebar));
  const Rgb assistant = ide->pixel(1400, kProbeRow);

  ASSERT_TRUE(ide->key("ctrl+p")) << ide->failure();
  ASSERT_TRUE(ide->wait_until([&] { return ide->pixel(x, kProbeRow) != explorer; }))
      << "no layer over the window";
  // The backdrop is laid over what is below it, the assistant beside the card too.
  EXPECT_TRUE(near(ide->pixel(x, kProbeRow), under_backdrop(explorer)))
      << to_string(ide->pixel(x, kProbeRow));
  EXPECT_TRUE(near(ide->pixel(1400, kProbeRow), under_backdrop(assistant)))
      << to_string(ide->pixel(1400, kProbeRow));

  ASSERT_TRUE(ide->click(x, kProbeRow)) << ide->failure();
  EXPECT_TRUE(ide->wait_until([&] { return ide->pixel(x, kProbeRow) == explorer; }))
      << "the layer stayed: " << to_string(ide->pixel(x, kProbeRow));
  EXPECT_EQ(ide->pixel(1400, kProbeRow), assistant);
  road::close_cleanly(*ide);
}

TEST_F(RealWindow, TheExplorerBorderDraggedFarRightStopsAt600Pixels) {
  auto ide = start();
  ASSERT_NE(ide->window(), 0u);
  // Wide enough that the centre keeps its minimum beside a 600 px explorer: a narrower window
  // draws the explorer narrower than its stored width.
  ASSERT_TRUE(ide->resize(test::WindowSize{1600, 960})) << ide->failure();
  const Rgb handle = ide->pixel(kExplorerRight + 2, kProbeRow);
  const Rgb explorer = ide->pixel(kExplorerRight - 20, kProbeRow);
  ASSERT_EQ(handle, Rgb::of(kDarkPalette.bg_rail));
  ASSERT_NE(ide->pixel(kRailWidth + 600 + 2, kProbeRow), handle);

  ASSERT_TRUE(ide->drag(kExplorerRight + 2, kProbeRow, 1300, kProbeRow)) << ide->failure();
  // The border now spans 644..648: the explorer is 600 px wide however far the pointer went.
  const int border = kRailWidth + 600;
  ASSERT_TRUE(ide->wait_until([&] { return ide->pixel(border + 2, kProbeRow) == handle; }))
      << "the border did not follow the drag";
  const test::WindowImage image = ide->capture();
  EXPECT_NE(image.at(border - 1, kProbeRow), handle);
  EXPECT_EQ(image.at(border, kProbeRow), handle);
  EXPECT_EQ(image.at(border + kHandleWidth - 1, kProbeRow), handle);
  EXPECT_NE(image.at(border + kHandleWidth, kProbeRow), handle);
  EXPECT_EQ(image.at(border - 20, kProbeRow), explorer);
  road::close_cleanly(*ide);
}

// The rail's first button shows and hides the explorer; the choice is stored and a new run starts
// with it.
TEST_F(RealWindow, TheRailChoiceIsStoredAndKeptOverARestart) {
  const auto explorer_visible = [](const test::RealIde& ide) -> std::optional<bool> {
    const auto text = ide.stored("ide.ui.layout.v1");
    if (!text) return std::nullopt;
    const auto layout = nlohmann::json::parse(*text, nullptr, false);
    if (!layout.is_object() || !layout.contains("explorer_visible")) return std::nullopt;
    return layout["explorer_visible"].get<bool>();
  };
  const int x = kRailWidth + 100;
  Rgb without_explorer;
  {
    auto ide = start();
    ASSERT_NE(ide->window(), 0u);
    ASSERT_EQ(ide->pixel(x, kProbeRow), Rgb::of(kDarkPalette.bg_sidebar));
    ASSERT_TRUE(ide->click(kRailWidth / 2, kMainTop + 6 + 18)) << ide->failure();
    ASSERT_TRUE(ide->wait_until([&] { return explorer_visible(*ide) == false; }))
        << ide->stored("ide.ui.layout.v1").value_or("(nothing stored)");
    ASSERT_TRUE(ide->wait_until(
        [&] { return ide->pixel(x, kProbeRow) != Rgb::of(kDarkPalette.bg_sidebar); }));
    without_explorer = ide->pixel(x, kProbeRow);
    road::close_cleanly(*ide);
  }
  auto again = start();
  ASSERT_NE(again->window(), 0u);
  EXPECT_EQ(explorer_visible(*again), false);
  EXPECT_EQ(again->pixel(x, kProbeRow), without_explorer);
  road::close_cleanly(*again);
  EXPECT_EQ(messages_of(again->crash_log()),
            (std::vector<std::string>{"startup", "shutdown clean", "startup", "shutdown clean"}));
}

// The centre of the primary button of the hub ("Open project"): the only box in the centre column
// drawn in the soft accent.
std::optional<std::pair<int, int>> open_project_button(const test::WindowImage& image) {
  const Rgb soft = Rgb::of(kDarkPalette.accent_soft);
  int left = image.width, right = -1, top = image.height, bottom = -1;
  for (int y = kMainTop; y < kMainBottom; ++y) {
    for (int x = kCentreLeft; x < kCentreRight; ++x) {
      if (image.at(x, y) != soft) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  return std::pair{(left + right) / 2, (top + bottom) / 2};
}

TEST_F(RealWindow, TheHubsOpenProjectAsksThePortalForAFolderAndOpensItsAnswer) {
  const auto folder = ws_.mkdir("picked project");
  test::PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  test::FakePortalProgram portal(
      bus.address(), ws_.path("calls.txt"),
      {"--answer", "file://" + ws_.root().string() + "/picked%20project"});
  ASSERT_TRUE(portal.wait_until_serving()) << portal.output();

  auto ide = start(bus.address());
  ASSERT_NE(ide->window(), 0u);
  const auto button = open_project_button(ide->capture());
  ASSERT_TRUE(button) << "no Open project button on the hub";
  ASSERT_TRUE(ide->click(button->first, button->second)) << ide->failure();

  ASSERT_TRUE(portal.wait_for_calls(1)) << ide->output();
  EXPECT_EQ(portal.calls(),
            (std::vector<std::string>{"current_folder=(none) directory=true modal=false"}));
  const auto first_recent = [&]() -> std::optional<std::string> {
    const auto text = ide->stored("ide.recentWorkspaces.v1");
    if (!text) return std::nullopt;
    const auto list = nlohmann::json::parse(*text, nullptr, false);
    if (!list.is_array() || list.empty() || !list[0].is_string()) return std::nullopt;
    return list[0].get<std::string>();
  };
  EXPECT_TRUE(ide->wait_until([&] { return first_recent() == folder.string(); }))
      << first_recent().value_or("(no recent workspace)") << "\n"
      << ide->output();
  road::close_cleanly(*ide);
}

}  // namespace
}  // namespace vy::app
