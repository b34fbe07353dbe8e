// The editor in a headless window, driven as a user: tabs, closing, typing, saving, the rename
// row, hover hints, the chrome's texts in both languages, the info panel and the review header.

#include "editor_view_fixture.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/components/code_input/long_rows.h"
#include "app/components/editor/editor_labels.h"
#include "app/components/text_editing/selection_geometry.h"
#include "app/state/buffer_revisions.h"
#include "app/state/credential_store.h"
#include "app/state/job_launcher.h"
#include "app/state/review_diffs.h"
#include "app/state/review_state.h"
#include "core/support/visible_name.h"
#include "support/painted_text.h"

namespace vy::app {
namespace {

using namespace std::chrono_literals;
using testing::EditorViewTest;
using testing::read_bytes;

TEST_F(EditorViewTest, PlaceholdersTakeTheLocaleOfConstruction) {
  struct Case {
    const char* locale;
    const char* code;
    const char* rename;
  };
  const Case cases[] = {
      {"ru-RU", "Открой файл, чтобы начать редактирование", "Переименовать символ"},
      {"ru", "Open a file to start editing", "Rename symbol"},
      {"RU-ru", "Open a file to start editing", "Rename symbol"},
      {"en", "Open a file to start editing", "Rename symbol"},
  };
  for (const Case& c : cases) {
    set_locale(c.locale);
    open();
    EXPECT_EQ(editor().code_input.read(t.app()).placeholder(), c.code) << c.locale;
    EXPECT_EQ(editor().rename_input.read(t.app()).placeholder(), c.rename) << c.locale;
    set_locale("ru-RU");  // a later change keeps them
    w->draw();
    EXPECT_EQ(editor().rename_input.read(t.app()).placeholder(), c.rename) << c.locale;
  }
}

TEST_F(EditorViewTest, EmptyStateInBothLanguages) {
  open();
  for (const char* s :
       {"EDITOR", "Open a file to start editing", "Local edits", "Conflict control", "Ctrl+S",
        "LSP", "No file selected", "Waiting for selection", "No open tabs"}) {
    EXPECT_TRUE(has_text(s)) << s;
  }
  set_locale("ru-RU");
  for (const char* s : {"РЕДАКТОР", "Открой файл, чтобы начать редактирование",
                        "Локальные изменения", "Контроль конфликтов", "Ctrl+S", "LSP",
                        "Файл не выбран", "Ожидание выбора", "Нет открытых вкладок"}) {
    EXPECT_TRUE(has_text(s)) << s;
  }
}

TEST_F(EditorViewTest, TabClicksAndCtrlTabCycleThroughTheDocuments) {
  add_document("a.ts", "a\n");
  add_document("src/b.ts", "b\n");
  add_document("c.py", "c\n");
  activate("src/b.ts");
  open();
  EXPECT_TRUE(has_text("src"));  // the folder line of the second tab
  EXPECT_EQ(editor().code_input.read(t.app()).content(), "b\n");
  focus_code();
  w->key("ctrl-tab");
  EXPECT_EQ(active(), "c.py");
  w->key("ctrl-tab");
  EXPECT_EQ(active(), "a.ts");
  w->key("ctrl-shift-tab");
  EXPECT_EQ(active(), "c.py");
  press("editor-tab-body:a.ts");
  EXPECT_EQ(active(), "a.ts");
  EXPECT_EQ(status(), "Focused a.ts");
  EXPECT_EQ(editor().code_input.read(t.app()).content(), "a\n");
  // The active tab's dot is the accent, another's the muted text colour.
  w->draw();
  std::vector<ui::ElementInfo> dots;
  for (const char* id : {"editor-tab:a.ts", "editor-tab:c.py"}) {
    const ui::ElementInfo tab = element(id);
    EXPECT_EQ(
        tab.style.background,
        ui::rgb(std::string(id) == "editor-tab:a.ts" ? palette.bg_highlight : palette.bg_surface));
  }
}

TEST_F(EditorViewTest, AnActiveFileOutsideTheDocumentsStepsFromTheFirst) {
  add_document("a.ts", "a");
  add_document("b.ts", "b");
  add_document("c.ts", "c");
  activate("gone.ts");
  open();
  EXPECT_EQ(editor().code_input.read(t.app()).content(), "");
  EXPECT_TRUE(has_text("saved | lines: 1"));
  view.update(t.app(), [](EditorView& v, auto& cx) { v.activate_editor_tab(1, cx); });
  EXPECT_EQ(active(), "b.ts");
  activate("gone.ts");
  view.update(t.app(), [](EditorView& v, auto& cx) { v.activate_editor_tab(-1, cx); });
  EXPECT_EQ(active(), "c.ts");
}

TEST_F(EditorViewTest, ADirtyTabsCloseIconIsRefusedAndACleanOneCloses) {
  add_document("keep.ts", "x", true);
  add_document("drop.ts", "y");
  activate("keep.ts");
  open();
  press("editor-tab-close:keep.ts");
  EXPECT_EQ(status(), "File keep.ts has unsaved changes. Save or reload the file before closing");
  EXPECT_TRUE(w->find_by_id("editor-tab:keep.ts"));
  press("editor-tab-close:drop.ts");
  w->draw();
  EXPECT_FALSE(w->find_by_id("editor-tab:drop.ts"));
  // ctrl-w on the dirty active tab keeps it too.
  focus_code();
  w->key("ctrl-w");
  EXPECT_TRUE(has_text("●"));
  EXPECT_TRUE(w->find_by_id("editor-tab:keep.ts"));
}

TEST_F(EditorViewTest, TypingMarksTheTabDirtyAndMovesThePosition) {
  add_document("main.py", "print()\n");
  activate("main.py");
  open();
  EXPECT_FALSE(has_text("●"));
  EXPECT_TRUE(has_text("main.py | Python | Ln -, Col -"));
  focus_code();
  w->key("ctrl-a");
  w->type("Жук😀");
  EXPECT_EQ(document("main.py")->text, "Жук😀");
  EXPECT_TRUE(document("main.py")->dirty);
  EXPECT_TRUE(has_text("●"));
  EXPECT_TRUE(has_text("main.py | Python | Ln 1, Col 5"));
  EXPECT_TRUE(has_text("dirty | lines: 1"));
  // Typing the saved text back makes it clean again.
  w->key("ctrl-a");
  w->type("print()");
  w->key("enter");
  EXPECT_FALSE(document("main.py")->dirty);
  EXPECT_FALSE(has_text("●"));
}

// The code input shows the buffer after every frame: typed text and text changed outside the
// editor (before a frame, and between a keystroke and its frame) alike.
TEST_F(EditorViewTest, TheCodeShowsTheBufferAfterEditsFromEitherSide) {
  state->open_documents.write()->push_back(opened_document(*state, "notes.txt", "fn a() {}\n"));
  activate("notes.txt");
  open();
  focus_code();
  const auto shown = [&] { return editor().code_input.read(t.app()).content(); };
  const auto change_outside = [&](const std::string& text) {
    for (OpenDocument& d : *state->open_documents.write()) {
      if (d.path == "notes.txt") set_buffer_text(*state, d, text);
    }
  };
  w->key("end");
  w->type("x");
  w->draw();
  EXPECT_EQ(shown(), "fn a() {}\nx");
  EXPECT_EQ(document("notes.txt")->text, shown());

  change_outside("fn b() {}\n");
  w->draw();
  EXPECT_EQ(shown(), "fn b() {}\n");

  w->draw();
  change_outside("fn c() {}\n");
  w->type("y");
  w->draw();
  EXPECT_EQ(shown(), document("notes.txt")->text);
  EXPECT_NE(shown().find("fn c"), std::string::npos) << shown();
}

// Typing in the middle of a long file and painting its frames keeps the buffer and the code input
// in step without either reading its whole text in one piece; typing back to the saved text makes
// the tab clean again.
TEST_F(EditorViewTest, TypingInALongFileReadsNeitherWholeText) {
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "    let value_" + std::to_string(i) + " = compute();\n";
  state->open_documents.write()->push_back(opened_document(*state, "long.rs", text));
  activate("long.rs");
  open();
  w->window().focus(editor().code_input.read(t.app()).focus_handle());
  const std::size_t caret = text.find("value_2000 ") + 6;
  editor().code_input.update(
      t.app(), [&](CodeInput& input, ui::Context<CodeInput>& cx) { input.set_caret(caret, cx); });
  w->type("ab");
  w->draw();
  w->key("backspace");
  w->draw();
  w->render();
  std::string expected = text;
  expected.insert(caret, "a");
  const CodeInput& input = editor().code_input.read(t.app());
  EXPECT_FALSE(input.model().text().copied());
  {
    auto documents = state->open_documents.read();
    EXPECT_FALSE(documents->front().text.copied());
    EXPECT_TRUE(documents->front().text == expected);
    EXPECT_TRUE(documents->front().dirty);
  }
  EXPECT_TRUE(input.model().text() == expected);
  EXPECT_TRUE(has_text("long.rs | Rust | Ln 2001, Col 16"));
  w->key("backspace");
  w->draw();
  EXPECT_TRUE(document("long.rs")->text == text);
  EXPECT_FALSE(document("long.rs")->dirty);
}

// One line of minified code, millions of pixels wide: after End and typing, the text drawn at the
// caret is the line's end with the typed characters, drawn inside the viewport (the row is drawn
// from the part in view, not from its left edge, which lies beyond what the painter reaches), and
// the window's pixels show it there.
TEST_F(EditorViewTest, TheEndOfALongLineIsDrawnAtTheCaret) {
  for (const std::size_t length : {std::size_t{1'100'000}, std::size_t{3'000'000}}) {
    SCOPED_TRACE(length);
    const std::string end = "<<END>>";
    std::string text;
    text.reserve(length);
    while (text.size() + end.size() < length) text += "var a" + std::to_string(text.size()) + ";";
    text.resize(length - end.size(), ';');
    text += end;
    state->open_documents.write()->clear();
    add_document("min.js", text);
    activate("min.js");
    open({1100, 760});
    focus_code();
    w->key("end");
    w->type("xyz");
    w->draw();
    w->draw();
    w->render();
    ASSERT_TRUE(document("min.js")->text == text + "xyz");
    EXPECT_TRUE(has_text("min.js | JavaScript | Ln 1, Col " + std::to_string(length + 4)));

    const ui::Bounds viewport = element("editor-code-viewport").bounds;
    std::optional<ui::TextPrim> drawn;
    for (const ui::Primitive& primitive : w->window().scene().primitives) {
      const auto* run = std::get_if<ui::TextPrim>(&primitive);
      if (run != nullptr && run->line->text().ends_with(end + "xyz")) drawn = *run;
    }
    ASSERT_TRUE(drawn);
    // Only a part around what is shown is shaped for it (a key there shapes it anew): the view's
    // characters and a few hundred bytes before them, under a kilobyte.
    EXPECT_LE(drawn->line->text().size(), 3 * kShapedPiece);
    EXPECT_LT(drawn->line->text().size(), 1024U);
    const float text_end = drawn->origin.x + drawn->line->x_for_index(drawn->line->text().size());
    EXPECT_GT(text_end, viewport.left());
    EXPECT_LT(text_end, viewport.right());
    // The caret: a quad of the caret's width at the end of that text, on its row.
    std::optional<ui::Bounds> caret;
    for (const ui::Primitive& primitive : w->window().scene().primitives) {
      const auto* quad = std::get_if<ui::QuadPrim>(&primitive);
      if (quad != nullptr && quad->bounds.size.width == kCaretWidth &&
          std::abs(quad->bounds.top() - drawn->origin.y) < 1) {
        caret = quad->bounds;
      }
    }
    ASSERT_TRUE(caret);
    EXPECT_NEAR(caret->left(), text_end, 1.0f);

    // Ink where the last characters are drawn; the row below (empty) has none.
    const ui::Rgba background =
        w->pixel(static_cast<int>(caret->left()) - 5,
                 static_cast<int>(caret->bottom() + caret->size.height / 2));
    const auto inked = [&](float from, float to) {
      int count = 0;
      for (int x = static_cast<int>(from); x < static_cast<int>(to); ++x) {
        for (int y = static_cast<int>(caret->top()); y < static_cast<int>(caret->bottom()); ++y) {
          if (!(w->pixel(x, y) == background)) ++count;
        }
      }
      return count;
    };
    const float ten_characters = drawn->line->x_for_index(drawn->line->text().size()) -
                                 drawn->line->x_for_index(drawn->line->text().size() - 10);
    EXPECT_GT(inked(caret->left() - ten_characters, caret->left() - 1), 20);
    // A press between two characters drawn there puts the caret between them.
    const std::size_t shown = drawn->line->text().size();
    w->click({drawn->origin.x + drawn->line->x_for_index(shown - 5),
              drawn->origin.y + caret->size.height / 2});
    EXPECT_EQ(editor().code_input.read(t.app()).model().caret(), length + 3 - 5);
    w->type("Q");
    w->draw();
    EXPECT_TRUE(document("min.js")->text == text.substr(0, length - 2) + "Q>>xyz");
  }
}

TEST_F(EditorViewTest, CtrlSWritesTheBuffersExactBytes) {
  const std::string saved = "Привет\r\nмир\r\n";
  ws.write_file("ru.txt", saved);
  add_document("ru.txt", saved);
  activate("ru.txt");
  open();
  focus_code();
  w->type("ёж");
  const std::string edited = document("ru.txt")->text;
  ASSERT_NE(edited, saved);
  w->key("ctrl-s");
  ASSERT_TRUE(wait_for([&] { return status() == "Saved ru.txt"; })) << status();
  EXPECT_EQ(read_bytes(ws.path("ru.txt")), edited);
  EXPECT_FALSE(document("ru.txt")->dirty);
  EXPECT_EQ(document("ru.txt")->saved_text, edited);
  EXPECT_NE(edited.find("\r\n"), std::string::npos);
}

// Ctrl+S of a long file being edited (its buffer holds a gap at the edit) writes the buffer's
// bytes from the snapshot the code input shares: neither the input's text nor the document's is
// put in one piece or copied on the UI thread.
TEST_F(EditorViewTest, CtrlSOfALongFileWritesTheSharedSnapshot) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "let value_" + std::to_string(i) + " = compute();\n";
  ws.write_file("long.rs", text);
  add_document("long.rs", text);
  activate("long.rs");
  open();
  w->window().focus(editor().code_input.read(t.app()).focus_handle());
  const std::size_t caret = text.find("value_100 ") + 6;
  editor().code_input.update(
      t.app(), [&](CodeInput& input, ui::Context<CodeInput>& cx) { input.set_caret(caret, cx); });
  w->type("ab");
  w->draw();
  std::string expected = text;
  expected.insert(caret, "ab");
  ASSERT_FALSE(editor().code_input.read(t.app()).model().text().contiguous());
  w->key("ctrl-s");
  ASSERT_TRUE(wait_for([&] { return status() == "Saved long.rs"; })) << status();
  EXPECT_EQ(read_bytes(ws.path("long.rs")), expected);
  EXPECT_FALSE(document("long.rs")->dirty);
  EXPECT_EQ(document("long.rs")->saved_text, expected);
  EXPECT_FALSE(editor().code_input.read(t.app()).model().text().copied());
  EXPECT_FALSE(state->open_documents.read()->front().text.copied());
}

// A CR LF file: every way of reaching a line end leaves the caret before the CR, so the typed text
// goes there and ctrl-s writes every pair whole.
TEST_F(EditorViewTest, TypingAtACrLfLineEndKeepsEveryPairWhole) {
  const std::string saved = "line one\r\nab\r\nline three\r\n";
  // A point on a code row, `x` px right of the text's left edge.
  const auto on_row = [&](int row, float x) {
    const ui::Bounds text = *editor().code_input.read(t.app()).last_bounds();
    return ui::Point{text.left() + x, text.top() + static_cast<float>(row) * 21 + 10};
  };
  const auto at_start = [&] { w->click(on_row(0, 1)); };
  struct Case {
    const char* name;
    std::function<void()> move;
    std::string written;
  };
  const std::vector<Case> cases{
      {"end",
       [&] {
         at_start();
         w->key("end");
       },
       "line oneZ\r\nab\r\nline three\r\n"},
      {"a click past the text", [&] { w->click(on_row(1, 400)); },
       "line one\r\nabZ\r\nline three\r\n"},
      {"down from a longer line's end",
       [&] {
         at_start();
         w->key("end");
         w->key("down");
       },
       "line one\r\nabZ\r\nline three\r\n"},
      {"up from a longer line's end",
       [&] {
         w->click(on_row(2, 400));
         w->key("up");
       },
       "line one\r\nabZ\r\nline three\r\n"},
      {"shift-down to a line end",
       [&] {
         at_start();
         w->key("right");
         w->key("right");
         w->key("shift-down");
       },
       "liZ\r\nline three\r\n"},
      {"a drag past the text", [&] { w->drag(on_row(1, 1), on_row(1, 400)); },
       "line one\r\nZ\r\nline three\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ws.write_file("crlf.txt", saved);
    state->open_documents.write()->clear();
    add_document("crlf.txt", saved);
    activate("crlf.txt");
    open();
    w->draw();
    c.move();
    w->type("Z");
    w->key("ctrl-s");
    ASSERT_TRUE(wait_for([&] { return !document("crlf.txt")->dirty; })) << status();
    EXPECT_EQ(read_bytes(ws.path("crlf.txt")), c.written);
  }
}

TEST_F(EditorViewTest, SavingIntoADeletedFolderFailsAndStaysDirty) {
  add_document("gone/a.txt", "text", true);
  activate("gone/a.txt");
  set_locale("ru-RU");
  open();
  press("editor-button:Сохранить");
  ASSERT_TRUE(wait_for([&] { return status().starts_with("Не удалось сохранить файл: "); }))
      << status();
  set_locale("en");
  press("editor-button:Save");
  ASSERT_TRUE(wait_for([&] { return status().starts_with("Save failed: "); })) << status();
  EXPECT_NE(status().find("No such file or directory"), std::string::npos) << status();
  EXPECT_TRUE(document("gone/a.txt")->dirty);
  EXPECT_FALSE(std::filesystem::exists(ws.path("gone")));
}

TEST_F(EditorViewTest, RenameRowOpensTrimsSubmitsAndDismisses) {
  open();
  view.update(t.app(), [](EditorView& v, auto& cx) { v.start_rename(cx); });
  EXPECT_EQ(status(), "Open a file and select a symbol first");
  EXPECT_FALSE(editor().rename_open);

  add_document("a.ts", "let x = 1;\n");
  activate("a.ts");
  w->draw();
  press("editor-button:Rename symbol");
  ASSERT_TRUE(editor().rename_open);
  EXPECT_TRUE(w->find_by_id("editor-button:Confirm rename"));
  EXPECT_EQ(element("editor-button:Confirm rename").style.background, ui::rgb(palette.accent_soft));
  press("editor-rename-box");
  EXPECT_TRUE(editor().rename_input.read(t.app()).focus_handle().is_focused(w->window()));
  w->type("   ");
  EXPECT_EQ(editor().rename_input.read(t.app()).content(), "   ")
      << element("editor-rename-box").bounds.size.height;
  w->key("enter");
  EXPECT_EQ(status(), "Enter a new symbol name");
  EXPECT_TRUE(editor().rename_open);
  EXPECT_EQ(editor().rename_input.read(t.app()).content(), "   ");
  w->type("newName ");
  press("editor-button:Confirm rename");
  EXPECT_FALSE(editor().rename_open);
  EXPECT_EQ(editor().rename_input.read(t.app()).content(), "");
  // Without a server the rename reports through the status line, never as an empty name.
  EXPECT_NE(status(), "Rename target cannot be empty");

  press("editor-button:Rename symbol");
  press("editor-rename-box");
  w->type("kept");
  w->key("up");
  w->key("down");
  EXPECT_TRUE(editor().rename_open);
  w->key("escape");
  EXPECT_FALSE(editor().rename_open);
  press("editor-button:Rename symbol");
  EXPECT_EQ(editor().rename_input.read(t.app()).content(), "");
  press("editor-button:Close rename");
  EXPECT_FALSE(editor().rename_open);
}

TEST_F(EditorViewTest, HoverHintsRedrawOnlyWhenTheyChange) {
  add_document("a.ts", "x");
  activate("a.ts");
  open();
  const ui::Point at = element("editor-button:Hover information").center();
  w->mouse_move(at);
  EXPECT_EQ(editor().hover_hint, "Hover information");
  EXPECT_EQ(editor().hover_hint_at, at);
  const std::uint64_t renders = w->render_count(view.id());
  view.update(t.app(), [&](EditorView& v, auto& cx) {
    v.show_hover_hint("Hover information", at.x, at.y, cx);
  });
  w->draw_if_needed();
  EXPECT_EQ(w->render_count(view.id()), renders);
  w->mouse_move({at.x + 0.25f, at.y});
  EXPECT_EQ(w->render_count(view.id()), renders + 1);
  // Over the status line the hint goes; a second hide draws nothing.
  w->mouse_move(element("editor-status-line").center());
  EXPECT_FALSE(editor().hover_hint);
  EXPECT_FALSE(editor().hover_hint_at);
  const std::uint64_t hidden = w->render_count(view.id());
  view.update(t.app(), [](EditorView& v, auto& cx) { v.hide_hover_hint(cx); });
  w->draw_if_needed();
  EXPECT_EQ(w->render_count(view.id()), hidden);
}

TEST_F(EditorViewTest, ChromeTextsInRussian) {
  add_document("src\\lib.rs", "fn main() {}\n", true);
  activate("src\\lib.rs");
  set_locale("ru-RU");
  *state->editor_cursor.write() = EditorCursor{"src\\lib.rs", 0, 3};
  open();
  for (const char* s : {"Рабочий файл", "src\\lib.rs | Rust | Стр 1, Кол 4", "изменён | строк: 2",
                        "lib.rs", "src", "●"}) {
    EXPECT_TRUE(has_text(s)) << s;
  }
  for (const char* id : {"editor-button:Подсказка по символу",
                         "editor-button:Перейти к определению", "editor-button:Показать ссылки",
                         "editor-button:Кодовые действия", "editor-button:Переименовать символ",
                         "editor-button:Перезагрузить файл с диска", "editor-button:Сохранить"}) {
    EXPECT_TRUE(w->find_by_id(id)) << id;
  }
  // A stale cursor of another file shows no position.
  *state->editor_cursor.write() = EditorCursor{"other.rs", 4, 4};
  EXPECT_TRUE(has_text("src\\lib.rs | Rust | Стр -, Кол -"));
}

TEST_F(EditorViewTest, InfoPanelShowsTheResultsWithTheirLimits) {
  add_document("a.ts", "x");
  activate("a.ts");
  {
    auto lsp = state->lsp_results.write();
    lsp->hover = "1\r\n2\n3\n4\n5\n6\n7\n";
    lsp->last_action = "  leading";
    for (std::uint32_t i = 0; i < 20; ++i) lsp->references.push_back(LspTarget{"b.ts", i, 4});
    lsp->code_actions.push_back(CodeActionEntry{"{}", "Fix it", "command", std::nullopt});
    lsp->code_actions.push_back(CodeActionEntry{"{}", "Other", "quickfix", "not here"});
    lsp->code_actions.push_back(CodeActionEntry{"{}", "Plain", std::nullopt, std::nullopt});
  }
  open();
  // The results came from a request made in a.ts.
  view.update(t.app(), [](EditorView& v, auto&) { v.lsp_request_file = "a.ts"; });
  EXPECT_TRUE(has_text("Hover"));
  EXPECT_TRUE(has_text("1\n2\n3\n4\n5\n6"));
  EXPECT_TRUE(has_text("  leading"));
  EXPECT_TRUE(has_text("References (20)"));
  EXPECT_TRUE(has_text("b.ts:1:5"));
  EXPECT_TRUE(has_text("b.ts:12:5"));
  EXPECT_FALSE(has_text("b.ts:13:5"));
  EXPECT_TRUE(has_text("Code Actions (3)"));
  EXPECT_TRUE(has_text("command"));
  EXPECT_TRUE(has_text("quickfix | not here"));
  EXPECT_EQ(element("editor-hover-block").bounds.size.height > 0, true);

  *state->lsp_results.write() = LspResults{};
  state->lsp_results.write()->hover = " \n ";
  w->draw();
  EXPECT_EQ(element("editor-hover-block").bounds.size.height, 0);
  EXPECT_EQ(element("editor-results-block").bounds.size.height, 0);
}

TEST_F(EditorViewTest, GutterNumbersLineUpWithTheCodeRowsAndOnlyThoseInViewArePainted) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  add_document("big.txt", text);
  activate("big.txt");
  *state->editor_cursor.write() = EditorCursor{"big.txt", 2, 0};
  open();
  w->draw();
  ASSERT_TRUE(painted("   1"));
  EXPECT_FALSE(painted(" 400"));
  const ui::TextPrim third = *painted("   3");
  EXPECT_EQ(third.line_height, 17);
  EXPECT_EQ(element("editor-gutter").bounds.size.height, 21.0f * 5001 + 28);
  // The caret's line number is drawn in the warning colour, the others in the secondary one.
  EXPECT_EQ(third.color, ui::rgb(palette.warning));
  EXPECT_EQ(painted("   2")->color, ui::rgb(palette.text_secondary));
  // The code input's third row starts where the third number's row does (2 px above it).
  const auto input = editor().code_input.read(t.app()).last_bounds();
  ASSERT_TRUE(input);
  EXPECT_EQ(input->top() + 2 * 21, third.origin.y - 2);
  // Scrolling paints the numbers of the rows scrolled to.
  w->scroll_wheel(element("editor-scroll-body").center(), {0, -40});
  w->draw_if_needed();
  ASSERT_GT(editor().code_scroll.offset().y, 21.0f * 20);
  const auto top_row = static_cast<std::size_t>((editor().code_scroll.offset().y - 4) / 21);
  EXPECT_TRUE(painted(line_number_cell(top_row + 1))) << top_row;
  EXPECT_FALSE(painted("   3"));
}

// The code area is max(21 L + 28, 420) px tall and, in a taller editor, reaches down to the status
// line: the gutter with it, so no seam shows below a short file.
TEST_F(EditorViewTest, CodeAreaHeight) {
  const std::pair<int, float> cases[] = {{1, 420}, {19, 427}, {100, 2128}};
  for (const ui::Size size : {ui::Size{1100, 400}, ui::Size{1100, 900}}) {
    for (const auto& [lines, height] : cases) {
      std::string text(static_cast<std::size_t>(lines - 1), '\n');
      state->open_documents.write()->clear();
      add_document("a.txt", text);
      activate("a.txt");
      open(size);
      const float body = element("editor-scroll-body").bounds.size.height;
      const float expected = std::max(height, body);
      EXPECT_EQ(element("editor-code-viewport").bounds.size.height, expected) << lines;
      EXPECT_EQ(element("editor-gutter").bounds.size.height, expected) << lines;
      EXPECT_EQ(element("editor-gutter").bounds.top(), element("editor-scroll-body").bounds.top());
    }
  }
}

TEST_F(EditorViewTest, AnOpenedLocationLandsTheCaretAndScrollsToIt) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "row " + std::to_string(i) + "\n";
  add_document("far.txt", text);
  activate("far.txt");
  open({900, 500});
  *state->editor_cursor.write() = EditorCursor{"far.txt", 250, 2};
  w->draw();
  w->draw();
  const CodeInput& input = editor().code_input.read(t.app());
  EXPECT_EQ(input.model().caret(), text.find("row 250") + 2);
  EXPECT_GT(editor().code_scroll.offset().y, 21.0f * 200);
  EXPECT_TRUE(painted(" 251"));
}

// A hover reply of typescript-language-server's form: a fenced declaration, then its docs.
TEST_F(EditorViewTest, TheHoverCardShowsAFencedBlockAsItsCodeOverTheFileItWasAskedIn) {
  add_document("a.ts", "function f() {}\n");
  add_document("b.ts", "let y = 2;\n");
  activate("a.ts");
  open();
  press("editor-button:Hover information");
  {
    auto lsp = state->lsp_results.write();
    lsp->hover = "```typescript\nfunction f(): void\n```\nRuns f.";
    lsp->last_action = "Rename applied to g";
  }
  ASSERT_TRUE(has_text("function f(): void\nRuns f."));
  const auto hover = *w->find_by_text("function f(): void\nRuns f.");
  EXPECT_EQ(hover.text_style.family, "Menlo");
  for (const std::string& shown : w->all_texts()) {
    EXPECT_EQ(shown.find("```"), std::string::npos) << shown;
  }
  EXPECT_TRUE(has_text("Rename applied to g"));

  // Over another file the cards of a.ts are not shown; back in a.ts they are.
  activate("b.ts");
  EXPECT_FALSE(has_text("function f(): void\nRuns f."));
  EXPECT_FALSE(has_text("Rename applied to g"));
  EXPECT_EQ(element("editor-hover-block").bounds.size.height, 0);
  activate("a.ts");
  EXPECT_TRUE(has_text("function f(): void\nRuns f."));

  // Only fences and blanks: no card.
  state->lsp_results.write()->hover = "```ts\n\n```";
  EXPECT_EQ(element("editor-hover-block").bounds.size.height, 0);
}

// In a short editor the cards keep every line inside them and the code starts below them.
TEST_F(EditorViewTest, TheCardsKeepTheirLastLineAndLeaveTheCodeUncovered) {
  add_document("a.ts", "let x = 1;\n");
  activate("a.ts");
  open({900, 420});
  view.update(t.app(), [](EditorView& v, auto&) { v.lsp_request_file = "a.ts"; });
  {
    auto lsp = state->lsp_results.write();
    lsp->hover = "one\ntwo\nthree\nfour\nfive\nsix";
    lsp->last_action = "Code action applied: a long description of what the action did to the file";
  }
  w->draw();
  const auto hover_block = element("editor-hover-block");
  const auto results_block = element("editor-results-block");
  const auto hover_text = *w->find_by_text("one\ntwo\nthree\nfour\nfive\nsix");
  EXPECT_LE(hover_text.bounds.bottom(), hover_block.bounds.bottom());
  EXPECT_GE(hover_text.bounds.size.height, 6 * 14.f);
  const auto action = *w->find_by_text(
      "Code action applied: a long description of what the action did to the file");
  EXPECT_LE(action.bounds.bottom(), results_block.bounds.bottom() + 0.5f);
  EXPECT_LE(hover_block.bounds.bottom(), results_block.bounds.top() + 0.5f);
  EXPECT_LE(results_block.bounds.bottom(), element("editor-scroll-body").bounds.top() + 0.5f);
}

TEST_F(EditorViewTest, TheRenameFieldTakesTheFirstKeysAndGivesThemBackToTheCode) {
  add_document("a.ts", "let x = 1;\n");
  activate("a.ts");
  open();
  focus_code();
  press("editor-button:Rename symbol");
  w->type("renamed");
  EXPECT_EQ(editor().rename_input.read(t.app()).content(), "renamed");
  EXPECT_EQ(document("a.ts")->text, "let x = 1;\n");
  w->key("escape");
  EXPECT_FALSE(editor().rename_open);
  EXPECT_TRUE(editor().code_input.read(t.app()).focus_handle().is_focused(w->window()));
}

// The hint goes as soon as the pointer leaves its button: onto the bar between two buttons, or out
// of the window.
TEST_F(EditorViewTest, AHoverHintGoesWhenThePointerLeavesItsButton) {
  add_document("a.ts", "x");
  activate("a.ts");
  open();
  const auto info = element("editor-button:Hover information");
  const auto definition = element("editor-button:Go to definition");
  w->mouse_move(info.center());
  ASSERT_EQ(editor().hover_hint, "Hover information");
  w->mouse_move({(info.bounds.right() + definition.bounds.left()) / 2, info.center().y});
  EXPECT_FALSE(editor().hover_hint);
  // Straight from one button onto the next: the second one's hint.
  w->mouse_move(info.center());
  w->mouse_move(definition.center());
  EXPECT_EQ(editor().hover_hint, "Go to definition");
  w->mouse_leave();
  EXPECT_FALSE(editor().hover_hint);
}

// A line longer than the code area: End brings its end into view, Home its start, the wheel with
// shift and a horizontal wheel scroll across, and the gutter stays where it is.
TEST_F(EditorViewTest, ALongLineScrollsAcrossAndTheCaretStaysInView) {
  const std::string long_line(2000, 'x');
  add_document("long.txt", "short\n" + long_line + "\nend\n");
  activate("long.txt");
  open({1100, 600});
  focus_code();
  // The caret at the start of the long line.
  editor().code_input.update(t.app(), [](CodeInput& in, auto& cx) { in.set_caret(6, cx); });
  w->key("end");
  w->draw();
  const auto viewport = element("editor-code-viewport");
  const auto gutter = element("editor-gutter");
  const auto caret_in_window = [&] {
    float x = 0;
    editor().code_input.update(t.app(), [&](CodeInput& in, auto&) {
      x = in.last_bounds()->left() + in.caret_x(t.app().text_system());
    });
    return x;
  };
  EXPECT_GT(editor().code_hscroll.offset().x, 10000.f);
  EXPECT_GE(caret_in_window(), viewport.bounds.left());
  EXPECT_LE(caret_in_window(), viewport.bounds.right());
  EXPECT_EQ(element("editor-gutter").bounds.left(), gutter.bounds.left());
  // Typing at the end keeps the caret in view.
  w->type("yyyy");
  w->draw();
  EXPECT_LE(caret_in_window(), viewport.bounds.right());
  EXPECT_EQ(document("long.txt")->text, "short\n" + long_line + "yyyy\nend\n");

  w->key("home");
  w->draw();
  EXPECT_EQ(editor().code_hscroll.offset().x, 0.f);
  w->scroll_wheel(viewport.center(), {0, -3}, true, ui::Modifiers{.shift = true});
  w->draw();
  const float across = editor().code_hscroll.offset().x;
  EXPECT_GT(across, 0.f);
  EXPECT_EQ(editor().code_scroll.offset().y, 0.f);
  w->scroll_wheel(viewport.center(), {-2, 0});
  w->draw();
  EXPECT_GT(editor().code_hscroll.offset().x, across);
  EXPECT_EQ(element("editor-gutter").bounds.left(), gutter.bounds.left());
}

// Review header: three hunks, decisions and the disabled rules of its chips.
class EditorReviewHeaderTest : public EditorViewTest {
 protected:
  void install(std::set<std::uint64_t> rejected, std::set<std::uint64_t> reviewed) {
    ProposalFile file{.path = "a.txt",
                      .original = "a\nb\nc\nd\ne\nf\ng\n",
                      .proposed = "A\nb\nC\nd\nE\nf\ng\n",
                      .rejected_hunks = std::move(rejected),
                      .reviewed_hunks = std::move(reviewed)};
    set_review_proposal(*state, "edit", "Capitalise", {file});
  }
  // A frame that finds the proposal's diffs missing has them made off the UI thread; the frame
  // after they are ready draws them.
  void draw_when_diffs_ready() {
    w->draw();
    ASSERT_TRUE(t.run_until([&] { return review_diffs_ready(*state); }));
    w->draw();
  }
  bool enabled(const std::string& hint) {
    return element("editor-button:" + hint).style.cursor.has_value();
  }
};

TEST_F(EditorReviewHeaderTest, CountsSummaryAndDisabledRules) {
  add_document("a.txt", "a\nb\nc\nd\ne\nf\ng\n");
  activate("a.txt");
  install({}, {});
  open();
  draw_when_diffs_ready();
  EXPECT_TRUE(has_text("Reviewing proposed changes"));
  EXPECT_TRUE(has_text("Modified · 1 / 3 · reviewed 0 · pending 3 · review in progress"));
  EXPECT_TRUE(has_text("ok 0"));
  EXPECT_TRUE(has_text("skip 0"));
  EXPECT_TRUE(has_text("todo 3"));
  EXPECT_TRUE(has_text("a.txt | Change review | Text"));
  EXPECT_TRUE(has_text("changes: 6 | lines: 8 | hunks: 3"));
  EXPECT_FALSE(w->find_by_id("editor-input-holder"));
  ASSERT_EQ(editor().active_hunk, (ReviewHunkRef{"a.txt", 0}));
  EXPECT_FALSE(enabled("Move to the previous hunk"));
  EXPECT_TRUE(enabled("Move to the next hunk"));
  EXPECT_FALSE(enabled("Jump to the next pending hunk"));  // every hunk pending
  EXPECT_TRUE(enabled("Collapse the active hunk"));
  EXPECT_FALSE(enabled("Accept the active hunk"));  // a pending hunk already counts as accepted
  EXPECT_TRUE(enabled("Reject the active hunk"));

  // Two of three rejected, the first active and rejected: summary in the warning colour. (The
  // proposal's texts are new ones, of the same bytes: their diff is found again off the UI thread.)
  install({0, 1}, {0, 1});
  draw_when_diffs_ready();
  EXPECT_TRUE(has_text("ok 0"));
  EXPECT_TRUE(has_text("skip 2"));
  EXPECT_TRUE(has_text("todo 1"));
  EXPECT_EQ(editor().active_hunk, (ReviewHunkRef{"a.txt", 0}));
  EXPECT_TRUE(enabled("Accept the active hunk"));
  EXPECT_FALSE(enabled("Reject the active hunk"));
  EXPECT_TRUE(enabled("Jump to the next pending hunk"));
  for (const ui::ElementInfo& e :
       w->find_all_by_text("Modified · 1 / 3 · reviewed 2 · pending 1 · review in progress")) {
    EXPECT_EQ(e.text_style.color, ui::rgb(palette.warning));
  }
  EXPECT_TRUE(has_text("changes: 6 | lines: 8 | hunks: 1"));

  // The last hunk active: next is disabled. While applying: collapse, accept, reject disabled.
  view.update(t.app(), [](EditorView& v, auto&) { v.active_hunk = ReviewHunkRef{"a.txt", 2}; });
  state->review.write()->applying = true;
  w->draw();
  EXPECT_TRUE(enabled("Move to the previous hunk"));
  EXPECT_FALSE(enabled("Move to the next hunk"));
  EXPECT_FALSE(enabled("Collapse the active hunk"));
  EXPECT_FALSE(enabled("Reject the active hunk"));
  EXPECT_TRUE(enabled("Move to the previous hunk"));

  // A collapsed entry of a file that left the proposal is forgotten by the next drawing.
  view.update(t.app(), [](EditorView& v, auto&) { v.collapsed_hunks["gone.txt"] = {1}; });
  w->draw();
  EXPECT_FALSE(editor().collapsed_hunks.contains("gone.txt"));
}

TEST_F(EditorReviewHeaderTest, SettlingTheActiveHunk) {
  add_document("a.txt", "a\nb\nc\nd\ne\nf\ng\n");
  activate("a.txt");
  // Every hunk decided and none active: the first becomes active.
  install({}, {0, 1, 2});
  open();
  draw_when_diffs_ready();
  EXPECT_EQ(editor().active_hunk, (ReviewHunkRef{"a.txt", 0}));
  EXPECT_TRUE(has_text("Modified · 1 / 3 · reviewed 3 · pending 0 · review completed"));
  // The first undecided one otherwise.
  view.update(t.app(), [](EditorView& v, auto&) { v.active_hunk.reset(); });
  install({}, {0});
  draw_when_diffs_ready();
  EXPECT_EQ(editor().active_hunk, (ReviewHunkRef{"a.txt", 1}));
  // A file of the proposal without hunks: review mode with nothing active and every chip off.
  set_review_proposal(*state, "edit", "same",
                      {ProposalFile{.path = "a.txt",
                                    .original = "x\n",
                                    .proposed = "x\n",
                                    .rejected_hunks = {},
                                    .reviewed_hunks = {}}});
  draw_when_diffs_ready();
  EXPECT_FALSE(editor().active_hunk);
  EXPECT_TRUE(has_text("Open a file with proposed changes"));
  EXPECT_TRUE(has_text("changes: 0 | lines: 2 | hunks: 0"));
  for (const char* hint :
       {"Move to the previous hunk", "Move to the next hunk", "Jump to the next pending hunk",
        "Collapse the active hunk", "Accept the active hunk", "Reject the active hunk"}) {
    EXPECT_FALSE(enabled(hint)) << hint;
  }
  // No proposal: editing mode again; an active hunk naming the active file goes.
  view.update(t.app(), [](EditorView& v, auto&) { v.active_hunk = ReviewHunkRef{"a.txt", 0}; });
  clear_review_proposal(*state, "done");
  w->draw();
  EXPECT_FALSE(editor().active_hunk);
  EXPECT_TRUE(w->find_by_id("editor-input-holder"));
}

TEST_F(EditorReviewHeaderTest, RussianReviewTexts) {
  add_document("a.txt", "a\nb\nc\nd\ne\nf\ng\n");
  activate("a.txt");
  set_locale("ru-RU");
  install({}, {});
  open();
  EXPECT_TRUE(has_text("Проверка предложенных изменений"));
  EXPECT_TRUE(
      has_text("Изменение · 1 / 3 · просмотрено 0 · ожидают проверки 3 · ревью продолжается"));
  EXPECT_TRUE(has_text("a.txt | Проверка изменений | Text"));
  EXPECT_TRUE(has_text("изменений: 6 | строк: 8 | блоков: 3"));
  EXPECT_TRUE(has_text("todo 3"));
  EXPECT_TRUE(w->find_by_id("editor-button:Отклонить активный блок"));
}

// Seven, twelve and thirty tabs in the editor of a 1024 × 700 window, in both languages: every tab
// in view shows the start of its name, no two read the same, and the wheel brings the last one
// into view, where a press selects it. Names with direction or invisible characters draw them.
TEST_F(EditorViewTest, ManyTabsStayReadableAndScrollIntoView) {
  for (const char* locale : {"en", "ru-RU"}) {
    for (const int count : {7, 12, 30}) {
      const std::string at = std::string(locale) + ", tabs " + std::to_string(count);
      state->open_documents.write()->clear();
      std::vector<std::string> names;
      for (int i = 0; i < count; ++i) {
        names.push_back("component_" + std::to_string(i) + ".tsx");
        add_document("src/ui/" + names.back(), "x\n");
      }
      names.push_back("utils\u200b.py");
      add_document(names.back(), "y\n");
      names.push_back("\u202eyp.slitu");
      add_document(names.back(), "z\n");
      activate("src/ui/" + names.front());
      set_locale(locale);
      open({480, 640});
      const ui::ElementInfo strip = element("editor-tabs");
      std::set<std::string> read;
      std::size_t in_view = 0;
      for (const std::string& name : names) {
        const std::string shown = visible_name(name);
        const std::string path = name.ends_with(".tsx") ? "src/ui/" + name : name;
        const ui::ElementInfo tab = element("editor-tab:" + path);
        if (tab.bounds.right() > strip.bounds.right() + 0.5f) continue;
        ++in_view;
        // The tab's name line.
        const auto label = w->find_by_text(shown);
        ASSERT_TRUE(label) << at << ": " << shown;
        const ui::Bounds line{{tab.bounds.left(), label->bounds.top()},
                              {tab.bounds.size.width, label->bounds.size.height}};
        const std::string painted = test::painted_text(*w, line).text;
        EXPECT_EQ(painted.find(shown), 0u) << at << ": " << painted;
        EXPECT_TRUE(read.insert(painted).second) << at << ": two tabs read " << painted;
      }
      EXPECT_GE(in_view, 1u) << at;
      // The wheel over the strip brings the last tab into view; a press selects it.
      const std::string last = names.back();
      for (int i = 0; i < 100; ++i) {
        if (element("editor-tab:" + last).bounds.right() <= strip.bounds.right() + 0.5f) break;
        w->scroll_wheel(strip.center(), {0, -3});
      }
      const ui::ElementInfo tab = element("editor-tab:" + last);
      EXPECT_LE(tab.bounds.right(), strip.bounds.right() + 0.5f) << at;
      EXPECT_GE(tab.bounds.left(), strip.bounds.left() - 0.5f) << at;
      w->click(element("editor-tab-body:" + last).center());
      EXPECT_EQ(active(), last) << at;
      // The status line draws the name visibly.
      const auto left = element("editor-status-left");
      EXPECT_EQ(test::painted_text(*w, left.bounds).text.find(visible_name(last)), 0u) << at;
      // A tab made active another way (the keys, an open) comes into view.
      view.update(t.app(), [](EditorView& v, auto& cx) { v.activate_editor_tab(1, cx); });
      EXPECT_EQ(active(), "src/ui/" + names.front()) << at;
      const ui::ElementInfo first = element("editor-tab:src/ui/" + names.front());
      EXPECT_GE(first.bounds.left(), strip.bounds.left() - 0.5f) << at;
      EXPECT_LE(first.bounds.right(), strip.bounds.right() + 0.5f) << at;
      w.reset();
    }
  }
}

}  // namespace
}  // namespace vy::app
