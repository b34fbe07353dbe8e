// The real program started after an apply was killed part way, on the folder given as its argument
// while the stored session names the same folder: the folder is opened once, its recovery keeps the
// file the user changed after the crash, and the status line ends on the notice that says so.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/git_ops/staging_child.h"
#include "real_road.h"
#include "support/real_ide.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

using nlohmann::json;

// The status bar's texts, joined by " | ".
std::string status_bar_texts(const test::WindowLayout& layout) {
  const test::LaidOut* bar = layout.div("status-bar");
  if (bar == nullptr) return "(no status bar)";
  std::string out;
  for (const test::LaidOut* text : layout.texts_in(*bar)) {
    if (!out.empty()) out += " | ";
    out += text->text;
  }
  return out;
}

bool has_text(const test::WindowLayout& layout, const std::string& text) {
  const test::LaidOut* bar = layout.div("status-bar");
  if (bar == nullptr) return false;
  for (const test::LaidOut* t : layout.texts_in(*bar)) {
    if (t->text == text) return true;
  }
  return false;
}

// How many files the open in progress has indexed, from the status bar's "done/total" text; 0
// before it counts.
int files_indexed(const test::WindowLayout& layout) {
  const test::LaidOut* bar = layout.div("status-bar");
  if (bar == nullptr) return 0;
  for (const test::LaidOut* t : layout.texts_in(*bar)) {
    const std::size_t slash = t->text.find('/');
    if (slash == 0 || slash == std::string::npos || !std::isdigit(t->text[0])) continue;
    return std::atoi(t->text.substr(0, slash).c_str());
  }
  return 0;
}

TEST(RealRecoveryRoad, AnInterruptedApplyOpenedByArgumentAndSessionTellsItsNoticeOnce) {
  const std::vector<StagedChange> changes = {{"main.py", "def changed():\n    return 2\n", false},
                                             {"util.py", "def util_changed():\n", false}};
  constexpr int kAfterTheLastMove = 6;  // plan (2), four moves
  for (const char* locale : {"en", "ru-RU"}) {
    SCOPED_TRACE(locale);
    const bool russian = std::string(locale) == "ru-RU";
    test::TempWorkspace ws("vy-real-recovery");
    const std::filesystem::path project = ws.mkdir("project");
    ws.write_file("project/main.py", "def main():\n    return 1\n");
    ws.write_file("project/util.py", "def util():\n    return 1\n");
    ASSERT_TRUE(test::killed(
        test::apply_in_child(project, changes, test::kill_at_step(kAfterTheLastMove))));
    ws.write_file("project/util.py", "def mine():\n    return 3\n");

    test::RealIdeOptions options = road::dark_start(ws.path("state"));
    options.stored["ide.provider.locale"] = locale;
    options.stored["ide.session.v1"] =
        json{{"workspace_root", project.string()}, {"active_file", "main.py"}}.dump();
    options.args = {project.string()};
    test::VirtualDisplay display;
    auto ide = road::start(display, std::move(options));
    ASSERT_NE(ide->window(), 0u);

    // The recovery keeps the user's file and moves its earlier text aside, once.
    std::vector<std::filesystem::path> recovered;
    ASSERT_TRUE(ide->wait_until([&] {
      recovered.clear();
      std::error_code error;
      for (const auto& entry :
           std::filesystem::directory_iterator(ws.path("project/.ostrel/recovered"), error)) {
        recovered.push_back(entry.path());
      }
      return !recovered.empty();
    })) << "nothing recovered";
    ASSERT_EQ(recovered.size(), 1u);
    const std::string earlier =
        ".ostrel/recovered/" + recovered[0].filename().string() + "/util.py";
    const std::string notice =
        russian ? "Восстановлено файлов прерванного применения: 1. Сохранены ваши последующие "
                  "изменения в util.py; прежний текст — в " +
                      earlier
                : "Restored 1 files of an interrupted apply. Kept your later changes to util.py; "
                  "its earlier text is in " +
                      earlier;

    // The indexing card has gone and the status line holds the open's final status: the notice.
    std::optional<test::WindowLayout> layout;
    ASSERT_TRUE(ide->wait_until([&] {
      layout = ide->layout();
      return layout && layout->div("status-indexing-track") == nullptr && has_text(*layout, notice);
    })) << (layout ? status_bar_texts(*layout) : ide->failure());
    // The one open reopened the session's file.
    EXPECT_TRUE(road::wait_for_active_file(*ide, "main.py"));
    EXPECT_EQ(ws.read_file("project/util.py"), "def mine():\n    return 3\n");
    EXPECT_EQ(ws.read_file("project/" + earlier), "def util():\n    return 1\n");
    EXPECT_EQ(ws.read_file("project/main.py"), "def main():\n    return 1\n");
    EXPECT_FALSE(ws.exists("project/.ostrel-staging"));
    // It stays: no later status of a replaced open overwrites it.
    layout = ide->layout();
    ASSERT_TRUE(layout) << ide->failure();
    EXPECT_TRUE(has_text(*layout, notice)) << status_bar_texts(*layout);
    road::close_cleanly(*ide);
  }
}

// The program started with the folder as its argument, and the same folder opened again at once
// from the palette ("#", Enter) while the first open builds: the recovery the first open ran is
// told by the later one, once, in either language.
TEST(RealRecoveryRoad, TheSameFolderOpenedAgainAtOnceTellsTheRecoveryOnce) {
  const std::vector<StagedChange> changes = {{"main.py", "def changed():\n    return 2\n", false},
                                             {"util.py", "def util_changed():\n", false}};
  constexpr int kAfterTheLastMove = 6;  // plan (2), four moves
  for (const char* locale : {"en", "ru-RU"}) {
    SCOPED_TRACE(locale);
    const bool russian = std::string(locale) == "ru-RU";
    test::TempWorkspace ws("vy-real-recovery-twice");
    const std::filesystem::path project = ws.mkdir("project");
    ws.write_file("project/main.py", "def main():\n    return 1\n");
    ws.write_file("project/util.py", "def util():\n    return 1\n");
    // Enough files that the first open still builds when the second one starts.
    constexpr int kFiles = 20000;
    for (int i = 0; i < kFiles; ++i) {
      ws.write_file("project/pkg/m" + std::to_string(i) + ".py",
                    "import os\n\ndef f" + std::to_string(i) + "():\n    return os.getcwd()\n");
    }
    ASSERT_TRUE(test::killed(
        test::apply_in_child(project, changes, test::kill_at_step(kAfterTheLastMove))));
    ws.write_file("project/util.py", "def mine():\n    return 3\n");

    test::RealIdeOptions options = road::dark_start(ws.path("state"));
    options.stored["ide.provider.locale"] = locale;
    options.stored["ide.recentWorkspaces.v1"] = json::array({project.string()}).dump();
    options.args = {project.string()};
    test::VirtualDisplay display;
    auto ide = road::start(display, std::move(options));
    ASSERT_NE(ide->window(), 0u);
    // The first open has recovered and is building its index: the same folder again.
    ASSERT_TRUE(ide->wait_until([&] { return ws.exists("project/.ostrel/recovered"); }))
        << "nothing recovered";
    std::optional<test::WindowLayout> layout = ide->layout();
    ASSERT_TRUE(layout) << ide->failure();
    ASSERT_LT(files_indexed(*layout), kFiles / 2)
        << "the first open was almost done before the second began: " << status_bar_texts(*layout);
    ASSERT_TRUE(road::choose_in_palette(*ide, "#"));

    std::vector<std::filesystem::path> recovered;
    for (const auto& entry :
         std::filesystem::directory_iterator(ws.path("project/.ostrel/recovered"))) {
      recovered.push_back(entry.path());
    }
    ASSERT_EQ(recovered.size(), 1u);
    const std::string earlier =
        ".ostrel/recovered/" + recovered[0].filename().string() + "/util.py";
    const std::string notice =
        russian ? "Восстановлено файлов прерванного применения: 1. Сохранены ваши последующие "
                  "изменения в util.py; прежний текст — в " +
                      earlier
                : "Restored 1 files of an interrupted apply. Kept your later changes to util.py; "
                  "its earlier text is in " +
                      earlier;
    ASSERT_TRUE(ide->wait_until([&] {
      layout = ide->layout();
      return layout && layout->div("status-indexing-track") == nullptr && has_text(*layout, notice);
    })) << (layout ? status_bar_texts(*layout) : ide->failure());
    EXPECT_EQ(ws.read_file("project/util.py"), "def mine():\n    return 3\n");
    EXPECT_EQ(ws.read_file("project/" + earlier), "def util():\n    return 1\n");
    layout = ide->layout();
    ASSERT_TRUE(layout) << ide->failure();
    EXPECT_TRUE(has_text(*layout, notice)) << status_bar_texts(*layout);
    road::close_cleanly(*ide);
  }
}

}  // namespace
}  // namespace vy::app
