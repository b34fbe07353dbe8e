// The palette's entries, fuzzy score, ranking and cut, and the walk of the workspace's files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/components/palette/palette_match.h"
#include "app/components/palette/palette_model.h"
#include "app/components/palette/workspace_file_walk.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

// Checks the palette from two ends. The PaletteResults cases give a PaletteModel files and inputs,
// then compare the titles, scores or sections it returns with lists written out by hand or with a
// plain score, sort and cut. The WorkspaceWalk cases build a real folder tree and compare the
// relative names collected from it. Files reach a model through set_files and everything else
// arrives with each results call, so a case sets its files before asking. The helpers here reduce
// items to titles, since order and membership are what most cases compare.
std::vector<std::string> titles(const std::vector<PaletteItem>& items) {
  std::vector<std::string> out;
  for (const PaletteItem& item : items) out.push_back(item.title);
  return out;
}

// The results for a query over the given recent list and files, English, both flags clear.
std::vector<std::string> results_for(std::string_view query, std::vector<std::string> recent = {},
                                     std::vector<std::string> files = {}) {
  PaletteModel model;
  model.set_files(std::move(files));
  return titles(model.results(query, PaletteInputs{false, false, false, std::move(recent)}));
}

// Scores the query against one command's lowered search text, with no ranking or cut in between,
// so a case can pin the number itself.
std::optional<std::int32_t> command_score(std::string_view query, std::string_view title) {
  for (const PaletteEntry& e : palette_command_items(false, false, false).entries) {
    if (e.item.title == title) return palette_match_score(palette_needle(query), e.lowered);
  }
  // A title that names no command must fail here. The nullopt returned below would otherwise pass
  // for "does not match" in the cases that expect exactly that.
  ADD_FAILURE() << "no command " << title;
  return std::nullopt;
}

// Listed in byte order of the titles. An empty search scores every command 0, so the title alone
// decides the order.
const std::vector<std::string> kAllCommands = {
    "Close palette",     "Create project",          "Open current directory",
    "Reindex workspace", "Restore last project",    "Run diagnostics",
    "Run primary task",  "Show architecture panel", "Show settings panel"};

// The sign that picks a section counts only at the start, after blanks: " > run " equals "run"
// here, while "x>" is an ordinary search that finds nothing. "#" and "/" give empty lists because
// no recent entries or files are passed.
TEST(PaletteResults, QueriesAndModes) {
  struct Case {
    std::string query;
    std::vector<std::string> expected;
  };
  // The first two start with the query and score 161 and 141. The other five hold r, u and n only
  // as scattered letters, tie at 15 and so follow in title order. "Close palette" and "Restore
  // last project" do not match at all.
  const std::vector<std::string> run = {"Run primary task",   "Run diagnostics",
                                        "Create project",     "Open current directory",
                                        "Reindex workspace",  "Show architecture panel",
                                        "Show settings panel"};
  const std::vector<Case> cases = {
      {"", kAllCommands}, {">", kAllCommands}, {"run", run},
      {"RUN", run},       {" > run ", run},    {"reindex", {"Reindex workspace"}},
      {"x>", {}},         {"#", {}},           {"/", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(results_for(c.query), c.expected) << '"' << c.query << '"';
}

TEST(PaletteResults, ScoresOfTheEdgeCases) {
  struct Case {
    std::string query, title;
    std::optional<std::int32_t> score;
  };
  // The numbers follow four grades. The whole text gives 300. A text that starts with the query
  // gives 220 less its length, the length counted as 80 at most. A query found further in gives
  // 160 less its byte offset, so 160 - 70 = 90. Scattered letters give 5 for each query character,
  // so "run" gets 15.
  const std::vector<Case> cases = {
      {"run", "Run primary task", 161},
      {"run", "Run diagnostics", 141},
      {"run", "Create project", 15},
      {"run", "Open current directory", 15},
      {"run", "Reindex workspace", 15},
      {"run", "Show architecture panel", 15},
      {"run", "Show settings panel", 15},
      {"run", "Close palette", std::nullopt},
      {"run", "Restore last project", std::nullopt},
      {"reindex", "Reindex workspace", 140},  // 86 bytes: 220 - 80
      {"problems", "Run diagnostics", 90},    // at byte 70 of its text
      {"", "Close palette", 0},
      {"close palette close the command palette.", "Close palette", 300},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(command_score(c.query, c.title), c.score) << c.query << " / " << c.title;
  }
}

// The flag renames a command and adds none, so the count stays nine. The new title moves the entry
// from the end of the list to its third place.
TEST(PaletteResults, SettingsShownSortsHideBetweenCreateAndOpen) {
  PaletteModel model;
  const auto list = titles(model.results("", PaletteInputs{false, true, false, {}}));
  ASSERT_EQ(list.size(), 9u);
  EXPECT_EQ(list[1], "Create project");
  EXPECT_EQ(list[2], "Hide settings panel");
  EXPECT_EQ(list[3], "Open current directory");
}

TEST(PaletteResults, RecentAndFileSections) {
  const std::vector<std::string> recent = {"/gone/alpha", "/home/u/beta"};
  // The paths need not exist on disk to be listed.
  EXPECT_EQ(results_for("#", recent), recent);
  // The files go in as b, A and come out as A, b: with equal scores the title decides, not the
  // order given to set_files.
  EXPECT_EQ(results_for("/", {}, {"b.txt", "A.txt"}), (std::vector<std::string>{"A.txt", "b.txt"}));
  // Without a mode the three sections are ranked together.
  PaletteModel model;
  model.set_files({"src/run.rs"});
  const auto& items = model.results("run", PaletteInputs{false, false, false, {"/p/runner"}});
  // Stops the test before begin() + 4 could step past the end of a shorter list.
  ASSERT_GE(items.size(), 4u);
  // "run" lies at byte 3 of "/p/runner" and byte 4 of "src/run.rs", so 160 - 3 and 160 - 4 place
  // both between the two commands that start with it.
  EXPECT_EQ(titles({items.begin(), items.begin() + 4}),
            (std::vector<std::string>{"Run primary task", "/p/runner", "src/run.rs",
                                      "Run diagnostics"}));  // 161, 157, 156, 141
  EXPECT_EQ(items[1].section, "Recent");
  EXPECT_EQ(items[1].description, "Open recent workspace");
  EXPECT_EQ(items[1].action,
            (PaletteAction{PaletteAction::Kind::OpenRecentWorkspace, "/p/runner"}));
  EXPECT_EQ(items[2].section, "Files");
  EXPECT_EQ(items[2].description, "Open workspace file");
  EXPECT_EQ(items[2].action, (PaletteAction{PaletteAction::Kind::OpenFile, "src/run.rs"}));
}

TEST(PaletteResults, RussianTextsAreSearched) {
  PaletteModel model;
  const auto& all = model.results("", PaletteInputs{true, false, false, {}});
  ASSERT_EQ(all.size(), 9u);
  EXPECT_EQ(all[0].section, "Команды");
  // The query is in capitals and the title is not, so letter case has to be ignored for Cyrillic
  // too, not just for ASCII.
  EXPECT_EQ(titles(model.results("ЗАДАЧУ", PaletteInputs{true, false, false, {}})),
            (std::vector<std::string>{"Запустить основную задачу"}));
  // "workspace" still matches the Russian texts that hold the word.
  const auto workspace = titles(model.results(">workspace", PaletteInputs{true, false, false, {}}));
  EXPECT_EQ(workspace.front(), "Переиндексировать workspace");
  // This title does not hold the word, so the match must come from the rest of the entry's
  // searched text.
  EXPECT_NE(std::find(workspace.begin(), workspace.end(), "Запустить основную задачу"),
            workspace.end());
  model.set_files({"docs/файл.md"});
  const auto& files = model.results("/", PaletteInputs{true, false, false, {}});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].section, "Файлы");
  EXPECT_EQ(files[0].description, "Открыть файл workspace");
}

TEST(PaletteResults, TheBestTwentyFourOfManyInTheSortedOrder) {
  // Names of a few lengths, so scores tie in groups and titles decide inside them.
  std::vector<std::string> files;
  // 37 and 60 share no factor, so the numbers run through 0 to 59 once each, out of order. For
  // example, i = 1 gives "xf37.rs" and i = 2 gives "xxf14.rs".
  for (int i = 0; i < 60; ++i) {
    files.push_back(std::string(static_cast<std::size_t>(i % 4), 'x') + "f" +
                    std::to_string((i * 37) % 60) + ".rs");
  }
  files.push_back("f7.rs");  // equal to another title: the earlier one ranks first
  // The leading "/" selects files and is cut off again for the reference. "/rs" matches every name
  // and so exercises the cut, while "/x1" needs an x and a later 1, which only 13 names have, so
  // that list stays short.
  for (const std::string query : {"/f", "/rs", "/x1", "/fr"}) {
    PaletteModel model;
    model.set_files(files);
    const auto& got = model.results(query, PaletteInputs{});
    // The reference: every match scored, sorted stably, cut.
    const PaletteSection section = palette_file_items(files, false);
    // The scored pairs point at entries of the section, which therefore has to stay alive until
    // the last comparison.
    auto scored =
        score_palette_items(section.entries, palette_needle(query.substr(1)), section.tail);
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
      if (a.first != b.first) return a.first > b.first;
      return a.second->item.title < b.second->item.title;
    });
    if (scored.size() > kPaletteResultLimit) scored.resize(kPaletteResultLimit);
    // The loop below indexes both lists by one counter, so a difference in size has to end the
    // test first.
    ASSERT_EQ(got.size(), scored.size()) << query;
    // Spells the limit out as a number, so changing the constant alone makes this fail.
    EXPECT_EQ(got.size(), std::min<std::size_t>(24, scored.size()));
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].title, scored[i].second->item.title) << query << " #" << i;
    }
  }
}

TEST(PaletteResults, ComputedOnlyWhenAnInputChanges) {
  PaletteModel model;
  PaletteInputs inputs;
  model.results("run", inputs);
  model.results("run", inputs);
  EXPECT_EQ(model.computations(), 1u);
  inputs.recent = {"/a"};
  model.results("run", inputs);
  inputs.settings_open = true;
  model.results("run", inputs);
  inputs.russian = true;
  model.results("run", inputs);
  model.set_files({"x"});
  model.results("run", inputs);
  model.results("ru", inputs);
  // One for the first call, none for its repeat, then one each for the recent list, the settings
  // flag, the language, the files and the query.
  EXPECT_EQ(model.computations(), 6u);
}

TEST(PaletteResults, SubsequenceIsTakenLeftmostCharacterByCharacter) {
  struct Case {
    std::string query, text;
    std::optional<std::int32_t> score;
  };
  // Each matched character adds 5, counted in characters and not bytes: "жук" takes six bytes in
  // UTF-8 yet gives 15. A letter of the text serves once, so "aa" needs two of them.
  const std::vector<Case> cases = {
      {"abc", "a-b-c", 15},         {"aa", "a", std::nullopt},  {"aa", "xaxa", 10},
      {"аа", "бабa", std::nullopt},  // Cyrillic а twice; the last "a" is Latin
      {"жук", "жёлтый у к", 15},    {"ab", "ba", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(palette_match_score(palette_needle(c.query), c.text), c.score) << c.query;
  }
}

TEST(PaletteResults, ASharedTailScoresAsTheJoinedText) {
  const std::string tail = " open workspace file";
  const std::vector<std::string> heads = {"src/a.rs", "", "a", "docs/файл.md", "open", "rs"};
  // Many of these cross the joint between head and tail. With "src/a.rs", "rs op" is a run over
  // the joint, "sf" takes its letters from both sides, and the third query is the whole joined
  // text. "fo" has both letters in the tail but in the wrong order.
  const std::vector<std::string> queries = {"rs op",
                                            "open",
                                            "src/a.rs open workspace file",
                                            "src/a.rs o",
                                            "sf",
                                            "zz",
                                            "s",
                                            "a.rs",
                                            "e",
                                            "file",
                                            "rs o",
                                            "ь.m",
                                            "лм",
                                            "fo",
                                            "open wo",
                                            "a open",
                                            "s open workspace file x"};
  for (const std::string& head : heads) {
    for (const std::string& query : queries) {
      const PaletteNeedle needle = palette_needle(query);
      EXPECT_EQ(palette_match_score(needle, head, tail), palette_match_score(needle, head + tail))
          << '"' << head << "\" / \"" << query << '"';
    }
  }
}

class WorkspaceWalk : public ::testing::Test {
 protected:
  std::vector<std::string> walk(const std::filesystem::path& root) {
    std::vector<std::string> out;
    // One path fills both folder arguments, and the names come out relative to it.
    collect_workspace_files(root, root, out);
    return out;
  }
  test::TempWorkspace ws{"vy-palette-walk"};
};

TEST_F(WorkspaceWalk, SubFoldersFirstThenFilesByteOrder) {
  ws.write_file("b.txt", "");
  ws.write_file("A.txt", "");
  ws.write_file("a/z.txt", "");
  EXPECT_EQ(walk(ws.root()), (std::vector<std::string>{"a/z.txt", "A.txt", "b.txt"}));
  // The walk's order does not survive the palette, which sorts by title: "A" comes before "a" in
  // byte order, so "A.txt" moves ahead of the subfolder's file.
  EXPECT_EQ(results_for("/", {}, walk(ws.root())),
            (std::vector<std::string>{"A.txt", "a/z.txt", "b.txt"}));
}

TEST_F(WorkspaceWalk, SkippedNamesAtAnyDepth) {
  // Skipping compares names exactly, so "Build", ".Git" and "DIST" stay, and it covers plain files
  // too, as "deep/dist" shows. The tree needs a file system that tells upper and lower case apart.
  for (const char* path :
       {"build/x.rs", "deep/node_modules/y.js", "deep/er/target/t", "deep/dist", ".git/HEAD",
        ".next/n", ".ostrel/task_journal.json", ".ostrel-staging/tx-AAAAAA/__backup/src/main.rs",
        "Build/kept.rs", ".Git/kept", "src/main.rs", "DIST"}) {
    ws.write_file(path, "");
  }
  EXPECT_EQ(walk(ws.root()),
            (std::vector<std::string>{".Git/kept", "Build/kept.rs", "src/main.rs", "DIST"}));
  // Only names below the root count: a workspace inside a folder named "build" is listed.
  ws.write_file("build/app/src/lib.rs", "");
  EXPECT_EQ(walk(ws.path("build/app")), (std::vector<std::string>{"src/lib.rs"}));
}

TEST_F(WorkspaceWalk, LinksAreFollowedAndCyclesEnd) {
  ws.write_file("real/a.txt", "");
  ws.mkdir("real/inner");
  ASSERT_EQ(::symlink(ws.path("real").c_str(), ws.path("real/inner/back").c_str()), 0);
  ASSERT_EQ(::symlink(ws.path("real").c_str(), ws.path("alias").c_str()), 0);
  // A link with no target cannot be entered as a folder, so it is listed like a file.
  ASSERT_EQ(::symlink("nowhere", ws.path("dangling").c_str()), 0);
  // "alias" enters real first; real itself and the link back are then known.
  EXPECT_EQ(walk(ws.root()), (std::vector<std::string>{"alias/a.txt", "dangling"}));
}

// On POSIX a backslash is an ordinary character in a name. Turning it into a slash would yield
// "dir/we/ird.txt", which names no file here.
TEST_F(WorkspaceWalk, BackslashStaysPartOfAName) {
  ws.write_file("dir/we\\ird.txt", "");
  EXPECT_EQ(walk(ws.root()), (std::vector<std::string>{"dir/we\\ird.txt"}));
}

TEST_F(WorkspaceWalk, AnUnreadableFolderAddsNothing) {
  EXPECT_TRUE(walk(ws.path("missing")).empty());
  ws.write_file("open/a.txt", "");
  ws.write_file("shut/b.txt", "");
  std::filesystem::permissions(ws.path("shut"), std::filesystem::perms::none);
  const auto files = walk(ws.root());
  // Restored before the skip and the check, either of which can end the test, because a folder
  // without permissions cannot be read or emptied afterwards.
  std::filesystem::permissions(ws.path("shut"), std::filesystem::perms::owner_all);
  // Permission bits do not stop root from reading, so the list would hold "shut/b.txt" too. The
  // missing folder has been checked by then.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  EXPECT_EQ(files, (std::vector<std::string>{"open/a.txt"}));
}

}  // namespace
}  // namespace vy::app
