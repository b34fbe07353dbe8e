#pragma once
// What the roads through the real program share: the start in the dark theme, the palette driven
// by keys, the stored session and the run's clean end. Every wait polls a condition up to the
// program's limit; a step that fails says what it saw.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/real_ide.h"

namespace vy::app::road {

// Where the regions lie in the 1440 × 900 window: toolbar 38 px, rail 44 px, explorer 256 px and
// its 5 px border, assistant 368 px and its border, status bar 20 px.
inline constexpr int kWindowWidth = 1440;
inline constexpr int kToolbarHeight = 38;
inline constexpr int kRailWidth = 44;
inline constexpr int kCentreLeft = kRailWidth + 256 + 5;
inline constexpr int kCentreRight = kWindowWidth - 368 - 5;
// A point over the explorer below its rows and outside the palette's card.
inline constexpr int kExplorerProbeX = kRailWidth + 100, kExplorerProbeY = 600;

// A start in the dark theme, so the colours the roads look for are known.
test::RealIdeOptions dark_start(const std::filesystem::path& state_dir);
// Starts the program and waits for its first frame; the pointer then rests on the status bar.
std::unique_ptr<test::RealIde> start(test::VirtualDisplay& display, test::RealIdeOptions options);

struct StoredSession {
  std::string workspace_root;
  std::optional<std::string> active_file;
  bool operator==(const StoredSession&) const = default;
};
// The session as app-kv.json holds it; nullopt when absent or not of the stored shape.
std::optional<StoredSession> stored_session(const test::RealIde& ide);
std::string describe(const std::optional<StoredSession>& session);
// Polls app-kv.json until the stored session's active file is `path`.
::testing::AssertionResult wait_for_active_file(test::RealIde& ide, const std::string& path);

// Opens the palette with ctrl-p and waits until its layer is drawn.
::testing::AssertionResult open_palette(test::RealIde& ide);
// Opens the palette, replaces its query (ctrl-a, then the text) and chooses the first result with
// Enter; waits until the layer is gone.
::testing::AssertionResult choose_in_palette(test::RealIde& ide, const std::string& query);
// As choose_in_palette for a file query ("/name"), waiting first until the palette lists the
// workspace's files, so the Enter never meets a file walk still under way.
::testing::AssertionResult choose_file_in_palette(test::RealIde& ide, const std::string& query);

// The run ends with status 0 and "shutdown clean" last in crash.log.
void expect_clean_end(test::RealIde& ide);
// The window's close ends the run that way.
void close_cleanly(test::RealIde& ide);

}  // namespace vy::app::road
