/*
 * Drives the real program from outside, through keys, pointer and window close, and judges each
 * step by what it can observe: pixels of the window, the stored session and the crash log. A
 * palette choice runs as a chain of open, replace the query and submit, where each link returns
 * its failure at once and so stops the later keys. The pixel checks compare exact colours of the
 * dark palette, so they hold only for a program started with the options of dark_start.
 */
#include "real_road.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "app/assets/theme_palette.h"
#include "crash_log_lines.h"

namespace vy::app::road {

namespace {

using test::Rgb;

// The palette's selected row is the only thing drawn in the soft accent over the backdrop; a
// row is wider than 900 px and taller than 30.
constexpr int kSelectedRowPixels = 900 * 30;

// With nothing laid over the window the probe point shows the plain sidebar colour, so any other
// colour there counts as the layer.
bool palette_layer_drawn(test::RealIde& ide) {
  return ide.pixel(kExplorerProbeX, kExplorerProbeY) != Rgb::of(kDarkPalette.bg_sidebar);
}

int selected_row_pixels(test::RealIde& ide) {
  const test::WindowImage image = ide.capture();
  const Rgb soft = Rgb::of(kDarkPalette.accent_soft);
  int count = 0;
  for (const Rgb& pixel : image.pixels) count += pixel == soft ? 1 : 0;
  return count;
}

::testing::AssertionResult replace_query(test::RealIde& ide, const std::string& text) {
  // The select-all makes the typed text replace the old query; if that key fails, the text is not
  // typed at all.
  if (!ide.key("ctrl+a") || !ide.type(text)) return ::testing::AssertionFailure() << ide.failure();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult submit(test::RealIde& ide) {
  if (!ide.key("Return")) return ::testing::AssertionFailure() << ide.failure();
  // The layer's going shows that Enter was taken, not that the chosen action has finished; callers
  // wait for its effect themselves.
  if (!ide.wait_until([&] { return !palette_layer_drawn(ide); })) {
    return ::testing::AssertionFailure() << "the palette stayed open after Enter";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

test::RealIdeOptions dark_start(const std::filesystem::path& state_dir) {
  test::RealIdeOptions options;
  options.state_dir = state_dir;
  // This assignment replaces the whole set of stored values, so a caller adds its own keys after
  // this call.
  options.stored = {{"ide.ui.theme_mode", "dark"}};
  return options;
}

std::unique_ptr<test::RealIde> start(test::VirtualDisplay& display, test::RealIdeOptions options) {
  auto ide = std::make_unique<test::RealIde>(display, std::move(options));
  // A function that returns a value cannot use ASSERT, so a failed start still hands back the
  // object and callers check window() before going on.
  EXPECT_TRUE(ide->wait_for_window()) << ide->failure() << "\n" << ide->output();
  // Away from anything that changes on hover.
  if (ide->window() != 0) {
    EXPECT_TRUE(ide->hover(720, 890)) << ide->failure();
  }
  return ide;
}

std::optional<StoredSession> stored_session(const test::RealIde& ide) {
  const auto text = ide.stored("ide.session.v1");
  if (!text) return std::nullopt;
  // With exceptions off, malformed text parses to a discarded value, which fails the is_object
  // test below and reads as no session.
  const auto json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object() || !json.contains("workspace_root") ||
      !json["workspace_root"].is_string() || !json.contains("active_file")) {
    return std::nullopt;
  }
  StoredSession session{json["workspace_root"].get<std::string>(), std::nullopt};
  // A null active file is still a valid session: the root is kept and active_file stays empty.
  if (json["active_file"].is_string()) session.active_file = json["active_file"].get<std::string>();
  return session;
}

std::string describe(const std::optional<StoredSession>& session) {
  if (!session) return "(no stored session)";
  return "root " + session->workspace_root + ", active " + session->active_file.value_or("(none)");
}

::testing::AssertionResult wait_for_active_file(test::RealIde& ide, const std::string& path) {
  if (ide.wait_until([&] {
        const auto session = stored_session(ide);
        return session && session->active_file == path;
      })) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the stored session never made " << path
                                       << " active: " << describe(stored_session(ide));
}

::testing::AssertionResult open_palette(test::RealIde& ide) {
  if (!ide.key("ctrl+p")) return ::testing::AssertionFailure() << ide.failure();
  // Keys go to the query line only once the palette is part of a drawn frame.
  if (!ide.wait_until([&] { return palette_layer_drawn(ide); })) {
    return ::testing::AssertionFailure() << "ctrl-p laid no palette over the window";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult choose_in_palette(test::RealIde& ide, const std::string& query) {
  if (auto opened = open_palette(ide); !opened) return opened;
  if (auto replaced = replace_query(ide, query); !replaced) return replaced;
  return submit(ide);
}

::testing::AssertionResult choose_file_in_palette(test::RealIde& ide, const std::string& query) {
  if (auto opened = open_palette(ide); !opened) return opened;
  // A query no file matches shows no row, whether the walk is done or not; once the keys of the
  // real query are in, a selected row means the files are listed.
  if (auto replaced = replace_query(ide, "/zz-matches-nothing-zz"); !replaced) return replaced;
  // Waiting for zero selected pixels clears away the row of the earlier result, which could
  // otherwise pass for a match of the real query.
  if (!ide.wait_until([&] { return selected_row_pixels(ide) == 0; })) {
    return ::testing::AssertionFailure() << "a row stayed selected for a query matching nothing";
  }
  if (auto replaced = replace_query(ide, query); !replaced) return replaced;
  if (!ide.wait_until([&] { return selected_row_pixels(ide) >= kSelectedRowPixels; })) {
    return ::testing::AssertionFailure() << "no file row for " << query << " ("
                                         << selected_row_pixels(ide) << " selected pixels)";
  }
  return submit(ide);
}

void expect_clean_end(test::RealIde& ide) {
  // The log is read only after the process has ended, so its last message is final.
  ASSERT_EQ(ide.wait_exit(), 0) << ide.output();
  const auto messages = vy::app::testing::messages_of(ide.crash_log());
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "shutdown clean") << ide.crash_log();
}

void close_cleanly(test::RealIde& ide) {
  // Edited buffers would bring up the unsaved-changes modal here and keep the program running, so
  // call this with everything saved.
  ASSERT_TRUE(ide.close_window());
  expect_clean_end(ide);
}

}  // namespace vy::app::road
