// The palette and the toolbar of the real program, driven by keys and clicks from a start in an
// empty folder: the palette's create command makes a project there and opens it, a file query
// makes one of its files the active file, and the toolbar's close button ends the run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

#include "real_road.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

// The toolbar's close button: the last 46 px control before its 8 px right padding.
constexpr int kCloseButtonX = road::kWindowWidth - 8 - 46 / 2;
constexpr int kCloseButtonY = road::kToolbarHeight / 2;

std::optional<std::string> first_recent_workspace(const test::RealIde& ide) {
  const auto text = ide.stored("ide.recentWorkspaces.v1");
  if (!text) return std::nullopt;
  const auto list = nlohmann::json::parse(*text, nullptr, false);
  if (!list.is_array() || list.empty() || !list[0].is_string()) return std::nullopt;
  return list[0].get<std::string>();
}

TEST(RealPaletteRoad, CreateOpensANewProjectAFileQueryFocusesItsMainAndTheCloseButtonEndsTheRun) {
  test::TempWorkspace ws("vy-real-palette");
  test::VirtualDisplay display;
  const std::filesystem::path folder = ws.mkdir("empty");
  test::RealIdeOptions options = road::dark_start(ws.path("state"));
  options.cwd = folder;
  auto ide = road::start(display, std::move(options));
  ASSERT_NE(ide->window(), 0u);

  ASSERT_TRUE(road::choose_in_palette(*ide, ">create"));
  const std::filesystem::path project = folder / "new-project";
  EXPECT_TRUE(ide->wait_until([&] {
    const auto session = road::stored_session(*ide);
    return session && session->workspace_root == project.string();
  })) << road::describe(road::stored_session(*ide))
      << "\n"
      << ide->output();
  EXPECT_EQ(first_recent_workspace(*ide), project.string());
  EXPECT_TRUE(std::filesystem::is_regular_file(project / "Cargo.toml"));
  EXPECT_TRUE(std::filesystem::is_regular_file(project / "src/main.rs"));

  ASSERT_TRUE(road::choose_file_in_palette(*ide, "/main.rs"));
  EXPECT_TRUE(road::wait_for_active_file(*ide, "src/main.rs"));
  EXPECT_EQ(road::stored_session(*ide),
            (road::StoredSession{project.string(), std::string("src/main.rs")}));

  ASSERT_TRUE(ide->click(kCloseButtonX, kCloseButtonY)) << ide->failure();
  road::expect_clean_end(*ide);
}

}  // namespace
}  // namespace vy::app
