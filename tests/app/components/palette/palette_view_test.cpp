// The palette in the headless workspace window, driven as a user would: ctrl-p, typing, arrows,
// Enter, Escape, presses on rows and on "×".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/components/input_window.h"
#include "app/components/palette/command_palette_view.h"
#include "app/components/workspace/workspace_window_fixture.h"
#include "support/temp_workspace.h"

namespace vy::app::testing {
namespace {

class PaletteView : public WorkspaceWindowTest {
 protected:
  const CommandPaletteView& palette() { return workspace().palette.read(t.app()); }
  template <class F>
  void with_palette(F f) {
    workspace().palette.update(
        t.app(), [&](CommandPaletteView& v, ui::Context<CommandPaletteView>& cx) { f(v, cx); });
    window->draw_if_needed();
  }
  bool query_focused() {
    return palette().query_input().read(t.app()).focus_handle().is_focused(window->window());
  }
  std::string query() { return palette().query_text(t.app()); }
  std::string status() { return *state->status_text.read(); }
  bool palette_open() { return *state->palette_open.read(); }
  // Opens the palette with ctrl-p and types the query.
  void search(const std::string& text) {
    if (!palette_open()) {
      ASSERT_TRUE(window->key("ctrl-p"));
    }
    window->key("ctrl-a");
    window->key("backspace");
    window->type(text);
  }
  // Waits until the walk of the workspace's files has ended and draws.
  void settle_walk() {
    ASSERT_TRUE(t.run_until([&] {
      window->draw();
      return palette().files_root().has_value() && !palette().walking();
    }));
    window->draw();
  }
  ui::Rgba pixel_at(ui::Point p) {
    window->render();
    return window->pixel(static_cast<int>(p.x), static_cast<int>(p.y));
  }
  const ThemePalette& colours() { return theme_palette("dark"); }
  test::TempWorkspace ws{"vy-palette-view"};
};

TEST_F(PaletteView, OpeningFocusesTheQueryAndClosingGivesTheFocusBack) {
  ws.write_file("src/main.rs", "");
  set_workspace(ws.root());
  *state->execution_visible.write() = true;
  open();
  window->click(center_of("terminal-input-row"));
  const std::uint64_t terminal = window->window().focused_id();
  ASSERT_NE(terminal, 0u);
  ASSERT_TRUE(window->key("ctrl-p"));
  EXPECT_TRUE(palette_open());
  EXPECT_TRUE(query_focused());
  window->type("run");
  EXPECT_EQ(query(), "run");
  window->key("escape");
  EXPECT_FALSE(palette_open());
  EXPECT_EQ(window->window().focused_id(), terminal);
  // The window's own toggle hands the focus over the same way, and keeps the query.
  ASSERT_TRUE(window->key("ctrl-p"));
  EXPECT_TRUE(query_focused());
  ASSERT_TRUE(window->key("ctrl-p"));
  EXPECT_FALSE(palette_open());
  EXPECT_EQ(window->window().focused_id(), terminal);
  EXPECT_EQ(query(), "run");
}

TEST_F(PaletteView, TypingArrowsAndEnter) {
  open();
  search("run");
  ASSERT_TRUE(shows("Run primary task"));
  window->key("down");
  EXPECT_EQ(palette().selected, 1u);
  for (int i = 0; i < 10; ++i) window->key("down");
  EXPECT_EQ(palette().selected, 6u) << "seven results, no wrap";
  window->key("up");
  EXPECT_EQ(palette().selected, 5u);
  window->type(" ");
  EXPECT_EQ(palette().selected, 0u) << "an edit selects the first row";
  window->key("up");
  EXPECT_EQ(palette().selected, 0u);
  window->key("down");
  window->key("enter");  // "Run diagnostics"
  EXPECT_FALSE(palette_open());
  EXPECT_EQ(status(), "No workspace opened");
  EXPECT_EQ(palette().selected, 0u);
  EXPECT_EQ(query(), "run ") << "the query stays";
}

TEST_F(PaletteView, SelectedRowColoursByPixels) {
  open();
  search("run");
  const auto selected = bounds("palette-row-0");
  const auto other = bounds("palette-row-1");
  ASSERT_TRUE(selected && other);
  const ThemePalette& p = colours();
  // Inside the padding (no text there), then on the left border.
  const ui::Point inside{selected->left() + 5, selected->top() + 4};
  EXPECT_TRUE(close_to(pixel_at(inside), ui::rgb(p.accent_soft)));
  EXPECT_TRUE(
      close_to(pixel_at({selected->left() + 0.5f, selected->top() + selected->size.height / 2}),
               ui::rgb(p.accent)));
  const ui::Point other_inside{other->left() + 5, other->top() + 4};
  EXPECT_TRUE(close_to(pixel_at(other_inside), ui::rgb(p.bg_surface)));
  // Under the pointer an unselected row lightens; the selected one looks the same.
  window->mouse_move(other_inside);
  EXPECT_TRUE(close_to(pixel_at(other_inside), ui::rgb(p.bg_selected)));
  window->mouse_move(inside);
  EXPECT_TRUE(close_to(pixel_at(inside), ui::rgb(p.accent_soft)));
}

TEST_F(PaletteView, CloseButtonAndEscapeSayPaletteClosed) {
  open();
  for (bool by_button : {true, false}) {
    search("run");
    window->key("down");
    if (by_button) {
      window->click(center_of("palette-close"));
    } else {
      window->key("escape");
    }
    EXPECT_FALSE(palette_open()) << by_button;
    EXPECT_EQ(palette().selected, 0u);
    EXPECT_EQ(status(), "Palette closed");
    *state->status_text.write() = "Ready";
  }
}

TEST_F(PaletteView, AHeaderAtEverySectionChange) {
  ws.write_file("src/run.rs", "");
  *state->recent_workspaces.write() = {"/p/runner"};
  set_workspace(ws.root());
  open();
  search("run");
  settle_walk();
  // Each row also names its section on the right; the rest are headers.
  // Rows: 7 commands, 1 recent, 1 file, ranked across sections.
  const std::vector<std::string> order = {"Run primary task", "/p/runner", "src/run.rs",
                                          "Run diagnostics"};
  for (std::size_t i = 0; i < order.size(); ++i) {
    auto row = window->find_by_id("palette-row-" + std::to_string(i));
    ASSERT_TRUE(row) << i;
    // The explorer lists the recent workspace too: look for the title inside the row.
    const auto texts = window->find_all_by_text(order[i]);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const ui::ElementInfo& e) {
      return row->bounds.contains(e.center());
    })) << order[i];
  }
  EXPECT_EQ(window->find_all_by_text("Commands").size(), 7u + 2u);
  EXPECT_EQ(window->find_all_by_text("Recent").size(), 1u + 1u);
  EXPECT_EQ(window->find_all_by_text("Files").size(), 1u + 1u);
}

TEST_F(PaletteView, RowPressesRunTheirEntryAndAStrayReleaseRunsNothing) {
  open();
  search(">settings");
  const ui::Point row = center_of("palette-row-0");
  // Pressed on the hint, released over the row.
  window->mouse_down(
      center_of_text("Use arrow keys to select a result and Enter to run it. Prefix with `>` for "
                     "commands, `/` for "
                     "files, `#` for recent workspaces."));
  window->mouse_move(row, true);
  window->mouse_up(row);
  EXPECT_TRUE(palette_open());
  EXPECT_EQ(status(), "Ready");
  window->click(row, ui::MouseButton::Right);
  EXPECT_TRUE(palette_open()) << "only the left button";
  window->mouse_down(row);
  EXPECT_FALSE(palette_open()) << "the press runs it, not the release";
  window->mouse_up(row);
  EXPECT_TRUE(*state->settings_visible.read());
  EXPECT_EQ(status(), "Toggled settings panel");
  state->settings_visible.write().operator*() = false;
  search(">settings");
  EXPECT_TRUE(shows("Show settings panel"));
}

TEST_F(PaletteView, SelectionBeyondAShorterListIsClamped) {
  *state->recent_workspaces.write() = {"/r/e", "/r/a", "/r/d", "/r/b", "/r/c"};
  open();
  search("#");
  with_palette([&](CommandPaletteView& v, ui::Context<CommandPaletteView>& cx) {
    v.selected = 30;
    auto item = v.selected_palette_item("#", cx);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "/r/e");
    EXPECT_EQ(v.selected, 30u);
  });
  refresh();
  const auto last = bounds("palette-row-4");
  ASSERT_TRUE(last);
  EXPECT_TRUE(
      close_to(pixel_at({last->left() + 5, last->top() + 4}), ui::rgb(colours().accent_soft)));
  window->key("down");
  EXPECT_EQ(palette().selected, 4u);
  window->key("enter");
  EXPECT_EQ(status(), "Recent workspace path is missing");
}

TEST_F(PaletteView, NoMatches) {
  open();
  search("zzzz-nothing");
  EXPECT_TRUE(shows("No matches. Try `>` for commands, `/` for files, `#` for recent workspaces."));
  window->key("down");
  window->key("up");
  EXPECT_EQ(palette().selected, 0u);
  window->key("enter");
  EXPECT_TRUE(palette_open()) << "Enter with no results does nothing";
  EXPECT_EQ(status(), "Ready");
}

TEST_F(PaletteView, FilesAreKeptUntilTheRootChanges) {
  test::TempWorkspace other{"vy-palette-other"};
  ws.write_file("a.txt", "");
  set_workspace(ws.root());
  open();
  search("/");
  settle_walk();
  EXPECT_EQ(palette().files(), std::vector<std::string>{"a.txt"});
  ws.write_file("b.txt", "");
  refresh();
  EXPECT_FALSE(shows("b.txt"));
  set_workspace(other.root());
  settle_walk();
  EXPECT_FALSE(shows("a.txt"));
  set_workspace(ws.root());
  settle_walk();
  EXPECT_TRUE(shows("a.txt"));
  EXPECT_TRUE(shows("b.txt"));
  // Without a workspace the files section is empty.
  state->workspace.write()->workspace_root.reset();
  refresh();
  EXPECT_TRUE(palette().files().empty());
  EXPECT_FALSE(shows("a.txt"));
}

// Quick open over names that pose as others: each row draws its direction and invisible
// characters visibly, so no two read the same; names no path can stand for are not offered; the
// status line draws a name visibly too.
TEST_F(PaletteView, NamesThatPoseAsOthersReadAsThemselves) {
  for (const char* name : {"utils.py", "utils\u200b.py", "\ufeffutils.py", "\u202eyp.slitu",
                           "utils\xff.py", "utils\n.py"}) {
    ws.write_file(name, "");
  }
  set_workspace(ws.root());
  open({1024, 700});
  search("utils");
  settle_walk();
  EXPECT_EQ(palette().files().size(), 4u);
  for (const char* shown : {"utils.py", "utils⟨U+200B⟩.py", "⟨U+FEFF⟩utils.py"}) {
    // The explorer's row and the palette's.
    EXPECT_EQ(window->find_all_by_text(shown).size(), 2u) << shown;
  }
  EXPECT_FALSE(shows("utils\u200b.py"));
  search("slitu");
  EXPECT_TRUE(shows("⟨U+202E⟩yp.slitu"));
  EXPECT_FALSE(shows("\u202eyp.slitu"));
  window->key("escape");
  set_status(*state, "Failed to open \u202eyp.slitu: gone");
  refresh();
  EXPECT_TRUE(shows("Failed to open ⟨U+202E⟩yp.slitu: gone"));
}

TEST_F(PaletteView, TheFileListIsBuiltWhileClosedWhenTheWorkspaceFilesChange) {
  ws.write_file("a.txt", "");
  open();
  // The root is set and the files change as the workspace jobs do it: revisions raised.
  auto files_changed = [&] {
    raise_tree_revision(*state);
    raise_ui_revision(*state);
  };
  set_workspace(ws.root());
  files_changed();
  ASSERT_TRUE(t.run_until([&] { return palette().files() == std::vector<std::string>{"a.txt"}; }));
  EXPECT_FALSE(palette_open());
  ws.write_file("b.txt", "");
  files_changed();
  ASSERT_TRUE(t.run_until([&] { return palette().files().size() == 2; }));
  EXPECT_FALSE(palette().walking());
  // The first opening walks nothing: the files are there in its first frame.
  ASSERT_TRUE(window->key("ctrl-p"));
  EXPECT_FALSE(palette().walking());
  search("b.txt");
  EXPECT_TRUE(shows("b.txt"));
}

TEST_F(PaletteView, RussianTextsFollowTheLocaleFrameByFrame) {
  open();
  ASSERT_TRUE(window->key("ctrl-p"));
  EXPECT_TRUE(shows("COMMANDS"));
  state->provider_settings.write()->locale = "ru-RU";
  refresh();
  for (const char* text :
       {"КОМАНДЫ", "Палитра команд", "Команды", "Закрыть палитру",
        "Стрелки выбирают результат, Enter запускает выбранный. Используй `>` для команд, `/` для "
        "файлов, `#` для недавних workspace."}) {
    EXPECT_TRUE(shows(text)) << text;
  }
  EXPECT_EQ(palette().query_input().read(t.app()).placeholder(),
            "Type to search. `>` commands, `/` files, `#` recent")
      << "the placeholder keeps the language of the start";
  window->key("escape");
  EXPECT_EQ(status(), "Палитра закрыта");
}

TEST_F(PaletteView, TheQueryBoxSpansThePaletteAndALongQueryStaysOnOneLine) {
  open();
  ASSERT_TRUE(window->key("ctrl-p"));
  const float one_line = bounds("palette-query")->size.height;
  // Typed key by key, a frame after each, as a user types.
  for (char c : std::string("src/internal/util/isFunction and more")) {
    window->type(std::string(1, c));
    window->draw();
  }
  EXPECT_EQ(bounds("palette-query")->size.height, one_line);
  // The query box spans the palette, as the result list below it does.
  EXPECT_NEAR(bounds("palette-query")->size.width, bounds("palette-results")->size.width, 30.0f);
}

}  // namespace
}  // namespace vy::app::testing
