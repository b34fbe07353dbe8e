// The explorer in a headless window as wide as its slot of the workspace window.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/assets/embedded_asset_source.h"
#include "app/assets/theme_palette.h"
#include "app/components/file_tree/file_tree_view.h"
#include "app/components/file_tree/indexing_progress.h"
#include "app/components/input_window.h"
#include "app/state/recording_launcher.h"
#include "support/painted_text.h"
#include "support/temp_workspace.h"
#include "ui/platform/qt/test_window.h"

namespace vy::app {
namespace {

using testing::close_to;

// Holds one explorer window over a state that the tests change directly. A test usually fills ws,
// calls open_workspace and then show, and reads the window by text or by id. What it writes to the
// state later takes effect at the next draw. The state and the launcher, whose records show what a
// press asked for, come from StateFixture.
class ExplorerTest : public ::testing::Test, protected testing::StateFixture {
 protected:
  void SetUp() override { t.app().set_asset_source(make_embedded_asset_source()); }

  void open_workspace(const std::filesystem::path& root) {
    {
      // The handle lives in its own block, so the write is over before raise_tree_revision works
      // on the same state.
      auto workspace = state->workspace.write();
      workspace->workspace_root = root;
      ++workspace->workspace_generation;
    }
    // The view rereads the folder only when the revision or the root changes, so opening the same
    // root again would show old rows without this.
    raise_tree_revision(*state);
  }
  // Each call builds a new view and window in place of the earlier ones. The tests that go through
  // several locales rely on this.
  void show() {
    window = std::make_unique<ui::TestWindow>(t, ui::Size{256, 900},
                                              [this](ui::Window& w, ui::App& app) {
                                                view = FileTreeView::create(w, app, state);
                                                return ui::AnyView(view);
                                              });
    window->draw();
  }
  const ThemePalette& palette() { return theme_palette(*state->theme_mode.read()); }
  // A text that is not found fails the test but still gives an empty element, so the remaining
  // checks run on zero bounds instead of reading a missing value.
  ui::ElementInfo text(const std::string& s) {
    auto e = window->find_by_text(s);
    EXPECT_TRUE(e) << s;
    return e.value_or(ui::ElementInfo{});
  }
  bool shows(const std::string& s) { return window->find_by_text(s).has_value(); }
  // Also makes the card visible, so a test that hid it can bring it back with this call.
  void set_indexing(std::uint64_t done, std::uint64_t total, std::uint8_t phase) {
    auto workspace = state->workspace.write();
    workspace->indexing_visible = true;
    workspace->indexing_done = done;
    workspace->indexing_total = total;
    workspace->indexing_phase = phase;
  }

  test::TempWorkspace ws{"vy-explorer"};
  ui::TestApp t;
  ui::Entity<FileTreeView> view;
  // Declared last and therefore destroyed first, while the test app it was made with still exists.
  std::unique_ptr<ui::TestWindow> window;
};

TEST_F(ExplorerTest, NoWorkspaceShowsEmptyTheHintAndTheRecentProjectsNewestFirst) {
  *state->recent_workspaces.write() = {"/home/u/newest", "/home/u/older", "/home/u/oldest"};
  show();
  EXPECT_TRUE(shows("EXPLORER"));
  EXPECT_TRUE(shows("Empty"));
  EXPECT_FALSE(window->find_by_id("explorer-indexing"));
  const auto hint = text("Project structure will appear after opening a workspace.");
  const auto title = text("RECENT PROJECTS");
  // Positions are compared, because finding the texts says nothing about their order from top to
  // bottom.
  EXPECT_LT(hint.bounds.top(), title.bounds.top());
  EXPECT_LT(text("/home/u/newest").bounds.top(), text("/home/u/older").bounds.top());
  EXPECT_LT(text("/home/u/older").bounds.top(), text("/home/u/oldest").bounds.top());
  EXPECT_TRUE(view.read(t.app()).rows().empty());
  EXPECT_FALSE(view.read(t.app()).cached_root());
}

TEST_F(ExplorerTest, LocaleRuRuAloneGivesRussianTexts) {
  // Only the exact spelling "ru-RU" selects Russian; the language alone or another letter case
  // gives English.
  for (const auto& [locale, title] : std::vector<std::pair<std::string, std::string>>{
           {"ru-RU", "ПРОВОДНИК"}, {"ru", "EXPLORER"}, {"RU-ru", "EXPLORER"}}) {
    state->provider_settings.write()->locale = locale;
    show();
    EXPECT_TRUE(shows(title)) << locale;
  }
}

TEST_F(ExplorerTest, IndexingBoxFollowsTheCountsAndThePhase) {
  open_workspace(ws.root());
  struct Case {
    std::uint64_t done, total;
    std::uint8_t phase;
    std::string text;
    float fill;
  };
  // The full bar is 188 px. 50 of 200 is 25% and 47 px; 1 of 3 reads 33%, rounded down, while the
  // bar keeps its exact 62.67 px; 250 of 200 stops at 100%, though the counts are shown as they
  // are. With a total of 0 there is nothing to divide by, and the bar has a fixed 18 px.
  const std::vector<Case> cases = {
      {50, 200, kIndexingFiles, "Indexing 25% (50/200)", 47},
      {1, 3, kIndexingFiles, "Indexing 33% (1/3)", 188.0f / 3},
      {250, 200, kIndexingFiles, "Indexing 100% (250/200)", 188},
      {0, 0, kIndexingCountingFiles, "Indexing: counting files", 18},
      {10, 0, kIndexingFinalizing, "Finalizing workspace", 18},
      {200, 200, kIndexingFinalizing, "Finalizing workspace", 188},
      {200, 200, kIndexingComplete, "Indexing complete", 188},
  };
  show();
  for (const Case& c : cases) {
    set_indexing(c.done, c.total, c.phase);
    // The window is the same for all cases, so each one also shows that the card follows a change
    // of the state.
    window->draw();
    EXPECT_TRUE(shows(c.text)) << c.text;
    auto fill = window->find_by_id("explorer-indexing-fill");
    ASSERT_TRUE(fill);
    EXPECT_NEAR(fill->bounds.size.width, c.fill, 0.01) << c.text;
  }
  state->workspace.write()->indexing_visible = false;
  window->draw();
  EXPECT_FALSE(window->find_by_id("explorer-indexing"));
}

// In the 170 px explorer of a 1024 px window, in both languages: every text of the card on one
// line at one height, the rows where they were, and the card gone only once the pointer has left.
TEST_F(ExplorerTest, TheIndexingCardKeepsTheRowsStillUntilThePointerLeaves) {
  ws.write_file("alpha.txt", "");
  ws.write_file("beta.txt", "");
  open_workspace(ws.root());
  // The second pass starts with the card hidden by the end of the first; set_indexing shows it
  // again.
  for (const bool russian : {false, true}) {
    state->provider_settings.write()->locale = russian ? "ru-RU" : "en";
    // Built here and not by show(), which makes a window of 256 px: the narrow one is where a long
    // text would wrap and make the card higher.
    window = std::make_unique<ui::TestWindow>(t, ui::Size{170, 700},
                                              [this](ui::Window& w, ui::App& app) {
                                                view = FileTreeView::create(w, app, state);
                                                return ui::AnyView(view);
                                              });
    // This phase has a short text without counts. Its card gives the height and the row position
    // that the later phases must keep.
    set_indexing(0, 0, kIndexingCountingFiles);
    window->draw();
    const ui::ElementInfo row = text("alpha.txt");
    const float card_height = window->find_by_id("explorer-indexing")->bounds.size.height;
    const float row_top = row.bounds.top();
    // The pointer on a row is what holds the card in place once indexing is done.
    window->mouse_move(row.center());
    // Counts of five digits make the texts long, and the steps go through the remaining phases in
    // their natural order.
    const std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint8_t>> steps = {
        {7, 14810, kIndexingFiles},
        {14810, 14810, kIndexingFiles},
        {14810, 14810, kIndexingFinalizing},
        {14810, 14810, kIndexingComplete}};
    for (const auto& [done, total, phase] : steps) {
      set_indexing(done, total, phase);
      window->draw();
      const auto card = window->find_by_id("explorer-indexing");
      ASSERT_TRUE(card);
      EXPECT_FLOAT_EQ(card->bounds.size.height, card_height) << done << " " << int(phase);
      EXPECT_FLOAT_EQ(text("alpha.txt").bounds.top(), row_top) << done << " " << int(phase);
    }
    // Over the card, its whole text above it.
    const std::string whole =
        indexing_progress(14810, 14810, kIndexingFiles, russian).text;  // the longest
    set_indexing(14810, 14810, kIndexingFiles);
    window->draw();
    // Resting on the card brings up a tip with the whole text, which the narrow card may have no
    // room for.
    window->mouse_move(window->find_by_id("explorer-indexing")->center());
    window->draw();
    const auto tip = window->find_by_id("explorer-indexing-tip");
    ASSERT_TRUE(tip) << russian;
    EXPECT_TRUE(shows(whole));
    // The tip ends where the card begins, so it does not cover it; half a pixel is allowed for
    // rounding.
    EXPECT_LE(tip->bounds.bottom(), window->find_by_id("explorer-indexing")->bounds.top() + 0.5f);
    // Back on the row the tip must go, and the pointer is where the next step needs it.
    window->mouse_move(row.center());
    window->draw();
    EXPECT_FALSE(window->find_by_id("explorer-indexing-tip"));

    // Done while the pointer rests on a row: the card stays, then goes once the pointer leaves.
    state->workspace.write()->indexing_visible = false;
    window->draw();
    // Removing the card now would move the rows up under the pointer, and a press would hit
    // another file than the one aimed at.
    EXPECT_TRUE(window->find_by_id("explorer-indexing"));
    EXPECT_FLOAT_EQ(text("alpha.txt").bounds.top(), row_top);
    window->mouse_leave();
    window->draw();
    EXPECT_FALSE(window->find_by_id("explorer-indexing"));
    // The rows move up into the freed space only after the pointer has left.
    EXPECT_LT(text("alpha.txt").bounds.top(), row_top);
  }
}

// The pointer rests on a row from before the window appeared and has sent no motion: the window
// asks where it is, so the card stays while indexing ends, the row stays under the pointer, and a
// press there opens the row's file.
TEST_F(ExplorerTest, APointerRestingSinceTheWindowAppearedKeepsTheCard) {
  ws.write_file("alpha.txt", "");
  ws.write_file("beta.txt", "");
  open_workspace(ws.root());
  set_indexing(3, 10, kIndexingFiles);
  window =
      std::make_unique<ui::TestWindow>(t, ui::Size{170, 700}, [this](ui::Window& w, ui::App& app) {
        view = FileTreeView::create(w, app, state);
        return ui::AnyView(view);
      });
  window->draw();
  const ui::ElementInfo row = text("beta.txt");
  // Places the pointer without sending the window a motion event, unlike mouse_move in the test
  // above.
  window->rest_pointer(row.center());
  // Gives the window the chance to learn the position before indexing ends.
  window->draw_if_needed();
  state->workspace.write()->indexing_visible = false;
  window->draw();
  window->draw_if_needed();
  EXPECT_TRUE(window->find_by_id("explorer-indexing"));
  EXPECT_FLOAT_EQ(text("beta.txt").bounds.top(), row.bounds.top());
  // Pressed at the place noted before indexing ended. With the card gone, beta.txt would no longer
  // be there.
  window->click(row.center());
  std::lock_guard lock(launcher->mutex);
  ASSERT_EQ(launcher->file_opens.size(), 1u);
  EXPECT_EQ(launcher->file_opens[0].path, "beta.txt");
}

TEST_F(ExplorerTest, WorkspaceNameIsTheLastComponentWithoutTrailingSeparators) {
  ws.mkdir("my-app");
  // Two separators at the end: taking the last component as it stands would give an empty name.
  open_workspace(ws.path("my-app").string() + "//");
  show();
  EXPECT_TRUE(shows("my-app"));
  // The root folder has no last component, so the header falls back to the text used without a
  // workspace.
  open_workspace("/");
  window->draw();
  EXPECT_TRUE(shows("Empty"));
}

TEST_F(ExplorerTest, FolderPressShowsItsContentsAtOnceIndentedAndDepthThreeIsPaddedBy44) {
  ws.write_file("a/b/c/deep.txt", "");
  ws.write_file("a/top.txt", "");
  open_workspace(ws.root());
  show();
  const float left = text("a").bounds.left();
  EXPECT_TRUE(shows("▸"));
  window->click(text("a").center());
  // No draw() between the press and this check: the press alone must bring the contents into the
  // window.
  EXPECT_TRUE(shows("top.txt"));
  EXPECT_TRUE(shows("▾"));
  // Each level adds 12 px. The 44 px of depth three are therefore 8 px for a row at the top plus 3
  // * 12.
  EXPECT_FLOAT_EQ(text("b").bounds.left(), left + 12);
  window->click(text("b").center());
  window->click(text("c").center());
  // 8 outer padding, 1 border, 44 padding, a 12 px marker and a gap of 8.
  EXPECT_FLOAT_EQ(text("deep.txt").bounds.left(), 8 + 1 + 44 + 12 + 8);
  window->click(text("a").center());
  EXPECT_FALSE(shows("deep.txt"));
  // Closing a folder hides what is below it, but the folders inside remain marked as expanded.
  EXPECT_TRUE(view.read(t.app()).expanded_dirs().contains("a/b/c"));
}

TEST_F(ExplorerTest, ProblemFileIsMarkedInDangerAndItsFolderIsNot) {
  ws.write_file("src/main.rs", "");
  ws.write_file("src/ok.rs", "");
  // Paths are relative to the workspace root, with the folder included.
  state->problems.write()->files_with_problems = {"src/main.rs"};
  open_workspace(ws.root());
  show();
  window->click(text("src").center());
  EXPECT_EQ(window->find_all_by_text("!").size(), 1u);
  const auto mark = text("!");
  // There is one mark in the window, and its height shows that it belongs to the row of main.rs.
  EXPECT_NEAR(mark.center().y, text("main.rs").center().y, 1);
  EXPECT_EQ(text("main.rs").text_style.color, ui::rgb(palette().danger));
  EXPECT_EQ(text("ok.rs").text_style.color, ui::rgb(palette().text));
  EXPECT_EQ(text("src").text_style.color, ui::rgb(palette().text_secondary));
  // Colours of elements are known after a draw, but pixels can only be read from a rendered image.
  window->render();
  bool danger_pixel = false;
  // The strokes fill only part of the mark's box and their edges blend with the background, so the
  // whole box is searched for one pixel near the danger colour.
  for (float x = mark.bounds.left(); x < mark.bounds.right(); ++x) {
    for (float y = mark.bounds.top(); y < mark.bounds.bottom(); ++y) {
      if (close_to(window->pixel(static_cast<int>(x), static_cast<int>(y)),
                   ui::rgb(palette().danger), 0.06f)) {
        danger_pixel = true;
      }
    }
  }
  EXPECT_TRUE(danger_pixel);
}

TEST_F(ExplorerTest, ActiveFileHighlightFollowsTheActiveFile) {
  ws.write_file("one.txt", "");
  ws.write_file("two.txt", "");
  open_workspace(ws.root());
  *state->active_file.write() = "one.txt";
  show();
  // Renders on each call, so the pixel belongs to the current active file and not to an earlier
  // image.
  auto highlighted = [&](const std::string& name) {
    window->render();
    const auto row = text(name);
    // Left of the marker, inside the row's box.
    return close_to(window->pixel(12, static_cast<int>(row.center().y)),
                    ui::rgb(palette().accent_soft));
  };
  EXPECT_TRUE(highlighted("one.txt"));
  EXPECT_FALSE(highlighted("two.txt"));
  *state->active_file.write() = "two.txt";
  window->draw();
  EXPECT_FALSE(highlighted("one.txt"));
  EXPECT_TRUE(highlighted("two.txt"));
}

// A press on a folder only unfolds it, so the one recorded open belongs to the file.
TEST_F(ExplorerTest, FilePressStartsTheOpenJobAndRecentPressOpensTheFolder) {
  ws.write_file("src/main.rs", "");
  open_workspace(ws.root());
  *state->recent_workspaces.write() = {"/tmp/elsewhere"};
  show();
  window->click(text("src").center());
  window->click(text("main.rs").center());
  {
    // The mutex is released at the end of the block, before the next press has to record its own
    // open in the launcher.
    std::lock_guard lock(launcher->mutex);
    ASSERT_EQ(launcher->file_opens.size(), 1u);
    EXPECT_EQ(launcher->file_opens[0].path, "src/main.rs");
    EXPECT_EQ(launcher->file_opens[0].absolute, ws.root() / "src/main.rs");
  }
  window->click(text("/tmp/elsewhere").center());
  std::lock_guard lock(launcher->mutex);
  ASSERT_EQ(launcher->opens.size(), 1u);
  // A recent project starts the opening of a workspace, which the launcher keeps apart from file
  // opens.
  EXPECT_EQ(launcher->opens[0].root, "/tmp/elsewhere");
}

// Names a user's project may hold: each row reads as no other, draws its direction and invisible
// characters visibly, ends in "…" where it is wider than the panel, and a press opens the file by
// its name on disk or says in the status line why it cannot, in both languages.
TEST_F(ExplorerTest, HostileNamesOpenOrSayWhyAndNoneReadsAsAnother) {
  struct Case {
    std::string bytes;
    std::string shown;
    const char* refusal;  // the English cause, none when the file opens
    const char* refusal_ru;
  };
  // Close to the 255 bytes that common Linux file systems allow for a name, and much wider than
  // the panel.
  const std::string long_name = std::string(236, 'n') + ".py";  // 239 bytes
  // Five of the names would look like utils.py, or like its letters in another order, if the
  // special characters were drawn as they are. They can be opened; only the name with invalid
  // UTF-8 and the one with a line break are refused.
  const std::vector<Case> cases = {
      {"utils.py", "utils.py", nullptr, nullptr},
      {"\u202eyp.slitu", "⟨U+202E⟩yp.slitu", nullptr, nullptr},
      {"utils\u200b.py", "utils⟨U+200B⟩.py", nullptr, nullptr},
      {"\u200butils.py", "⟨U+200B⟩utils.py", nullptr, nullptr},
      {"\ufeffutils.py", "⟨U+FEFF⟩utils.py", nullptr, nullptr},
      {long_name, long_name, nullptr, nullptr},
      {"bad\xff\xfename.py", "bad⟨0xFF⟩⟨0xFE⟩name.py", "its name is not valid UTF-8",
       "его имя не в кодировке UTF-8"},
      {"two\nlines.py", "two⟨U+000A⟩lines.py", "its name holds a line break or a control character",
       "его имя содержит перевод строки или управляющий символ"},
  };
  for (const Case& c : cases) ws.write_file(c.bytes, "x = 1\n");
  open_workspace(ws.root());
  for (const bool russian : {false, true}) {
    state->provider_settings.write()->locale = russian ? "ru-RU" : "en";
    window = std::make_unique<ui::TestWindow>(t, ui::Size{256, 700},
                                              [this](ui::Window& w, ui::App& app) {
                                                view = FileTreeView::create(w, app, state);
                                                return ui::AnyView(view);
                                              });
    window->draw();
    // Collects what the rows of one language paint; inserting a text a second time fails, which
    // means two files could not be told apart.
    std::set<std::string> read;
    // The launcher keeps the opens of the first language, so the second pass counts on from the
    // number it finds.
    std::size_t opens = 0;
    {
      std::lock_guard lock(launcher->mutex);
      opens = launcher->file_opens.size();
    }
    for (const Case& c : cases) {
      // The element is found by its full text even when the painted text is cut short, so the long
      // name needs the separate check below.
      const auto row = window->find_by_text(c.shown);
      ASSERT_TRUE(row) << c.shown;
      // What the row paints, inside the panel.
      const ui::Bounds line{{0, row->bounds.top()}, {256, row->bounds.size.height}};
      const test::PaintedText painted = test::painted_text(*window, line);
      EXPECT_LE(painted.right, 256.5f) << c.shown;
      // The marker "•" takes three bytes in UTF-8, so the name starts three bytes after it:
      // "•utils.py" gives "utils.py".
      const std::string name = painted.text.substr(painted.text.find("•") + 3);
      EXPECT_TRUE(read.insert(name).second) << "two rows read " << name;
      if (c.bytes == long_name) {
        ASSERT_TRUE(name.ends_with("…")) << name;
        // The "…" is also three bytes long. What stands before it must be the beginning of the
        // full name.
        EXPECT_TRUE(c.shown.starts_with(name.substr(0, name.size() - 3))) << name;
      } else {
        EXPECT_EQ(name, c.shown);
      }
      // Reset before each press, so the status checked afterwards was not left by the row before.
      set_status(*state, "Ready");
      window->click(row->center());
      std::lock_guard lock(launcher->mutex);
      if (c.refusal) {
        // A refused file must not reach the launcher at all, so the count stays where it was.
        EXPECT_EQ(launcher->file_opens.size(), opens) << c.shown;
        EXPECT_EQ(*state->status_text.read(),
                  std::string(russian ? "Не удалось открыть " : "Failed to open ") + c.shown +
                      ": " + (russian ? c.refusal_ru : c.refusal));
      } else {
        // The count goes up with each file that opens, so a press that opens nothing or opens
        // twice is noticed at its own row.
        ASSERT_EQ(launcher->file_opens.size(), ++opens) << c.shown;
        // The job opens the file by its name on disk.
        EXPECT_EQ(launcher->file_opens.back().absolute, ws.root() / c.bytes) << c.shown;
        // The shown form of a name does not exist on disk, so a path made from it would fail here.
        EXPECT_TRUE(std::filesystem::exists(launcher->file_opens.back().absolute)) << c.shown;
        EXPECT_EQ(*state->status_text.read(), "Ready") << c.shown;
      }
    }
  }
}

TEST_F(ExplorerTest, RecentProjectsFollowManyRowsInTheSameScrollingList) {
  // The numbers start at 1000 so that all names have four digits and sort as text in the same
  // order as their numbers: f1000 to f1299.
  for (int i = 0; i < 300; ++i) ws.write_file("f" + std::to_string(1000 + i), "");
  open_workspace(ws.root());
  *state->recent_workspaces.write() = {"/home/u/recent"};
  show();
  const auto list = window->find_by_id("file-tree-scroll");
  ASSERT_TRUE(list);
  // The entry lies below the visible part, so it must be judged by its bounds.
  EXPECT_FALSE(list->bounds.contains(text("/home/u/recent").center()));
  // Far more than the list is high, so the scrolling stops at its end.
  window->scroll_wheel(list->center(), {0, -100000}, false);
  const auto recent = text("/home/u/recent");
  EXPECT_TRUE(list->bounds.contains(recent.center()));
  EXPECT_GE(recent.bounds.size.height, 10);
  // The last file is still there just above the recent projects, which shows that both scroll in
  // one list.
  EXPECT_TRUE(shows("f1299"));
}

TEST_F(ExplorerTest, RowsAreRereadWhenTheTreeRevisionOrTheRootChanges) {
  ws.write_file("first.txt", "");
  open_workspace(ws.root());
  show();
  ws.write_file("second.txt", "");
  window->draw();
  // Drawing does not read the folder again; a new file stays unseen until the revision is raised.
  EXPECT_FALSE(shows("second.txt"));
  raise_tree_revision(*state);
  window->draw();
  EXPECT_TRUE(shows("second.txt"));
  test::TempWorkspace other{"vy-explorer-other"};
  other.write_file("third.txt", "");
  // Only the root is changed here, without raising the revision, so this alone must make the view
  // read the new folder.
  state->workspace.write()->workspace_root = other.root();
  window->draw();
  EXPECT_TRUE(shows("third.txt"));
  EXPECT_FALSE(shows("first.txt"));
}

}  // namespace
}  // namespace vy::app
