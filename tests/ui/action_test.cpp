// Typed actions, key bindings that name them, and shortcuts on every keyboard layout.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "fn_view.h"
#include "ui/platform/qt/qt_input.h"

using namespace vy::ui;
using namespace vy::ui::testing;

namespace {

struct SelectAll {
  static constexpr std::string_view action_name = "editor::SelectAll";
};
struct GoToLine {
  static constexpr std::string_view action_name = "editor::GoToLine";
  int line = 1;
};

struct Editor {
  FocusHandle focus;
  std::vector<std::string> log;
  AnyElement render(Window&, Context<Editor>& cx) {
    return div()
        .id("editor")
        .key_context("Editor")
        .track_focus(focus)
        .size_full()
        .on_action<SelectAll>(
            cx.listener<SelectAll>([](Editor& e, const SelectAll&, Window&, Context<Editor>&) {
              e.log.push_back("select all");
            }))
        .on_action<GoToLine>(
            cx.listener<GoToLine>([](Editor& e, const GoToLine& a, Window&, Context<Editor>&) {
              e.log.push_back("line " + std::to_string(a.line));
            }))
        .on_action("editor::Copy", [this](Window&, App&) { log.push_back("copy"); });
  }
};

class ActionTest : public ::testing::Test {
 protected:
  TestApp t;
  App& app = t.app();
  Entity<Editor> editor = app.new_entity<Editor>([](Context<Editor>& cx) {
    return Editor{cx.focus_handle(), {}};
  });
  void SetUp() override {
    ASSERT_TRUE((app.register_actions<SelectAll, GoToLine>()));
    ASSERT_TRUE(app.register_action("editor::Copy"));
  }
  const std::vector<std::string>& log() { return editor.read(app).log; }
};

}  // namespace

TEST_F(ActionTest, BindingsNamingAnUnknownActionAreRefused) {
  auto status = app.bind_keys(
      {{"ctrl-a", "editor::SelectAll", "Editor"}, {"ctrl-k", "editor::SelectAl", "Editor"}});
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().message().find("unknown action \"editor::SelectAl\""), std::string::npos)
      << status.error().message();
  EXPECT_TRUE(app.key_map().bindings().empty());  // nothing of the batch was bound
  // A name registered with another payload type is an error too.
  EXPECT_FALSE(app.register_action<int>("editor::SelectAll"));
  EXPECT_TRUE(app.register_actions<SelectAll>());  // the same declaration again is fine
}

TEST_F(ActionTest, TypedListenersTakeTheirPayload) {
  ASSERT_TRUE(app.bind_keys({{"ctrl-a", "editor::SelectAll", "Editor"},
                             {"ctrl-g", "editor::GoToLine", "Editor"},
                             {"ctrl-c", "editor::Copy", "Editor"}}));
  TestWindow w(t, {200, 100}, editor);
  w.click({50, 50});
  EXPECT_TRUE(w.key("ctrl-a"));
  EXPECT_TRUE(w.key("ctrl-g"));  // from a key: the default payload
  EXPECT_TRUE(w.key("ctrl-c"));
  EXPECT_TRUE(w.window().dispatch_action(GoToLine{42}));
  EXPECT_FALSE(w.window().dispatch_action("editor::Nothing"));
  EXPECT_EQ(log(), (std::vector<std::string>{"select all", "line 1", "copy", "line 42"}));
}

TEST(KeyboardLayouts, ShortcutsUseTheLatinKeyAndTextStaysTheLayouts) {
  TestApp t;  // key events need the application (it owns the keyboard device)
  // What Qt reports on a Russian layout (X11 key codes: 54 is "c", 38 "a", 47 ";", 21 "=").
  struct Row {
    int key;
    Qt::KeyboardModifiers mods;
    const char* text;
    quint32 scan_code;
    const char* keystroke;
    const char* typed;
  } rows[] = {
      {0x421, Qt::ControlModifier, "с", 54, "ctrl-c", ""},
      {0x421, Qt::NoModifier, "с", 54, "с", "с"},
      {0x421, Qt::ShiftModifier, "С", 54, "shift-с", "С"},
      {0x424, Qt::AltModifier, "ф", 38, "alt-a", ""},
      {0x424, Qt::ControlModifier | Qt::ShiftModifier, "Ф", 38, "ctrl-shift-a", ""},
      {0x416, Qt::MetaModifier, "ж", 47, "cmd-;", ""},
      // With a Latin layout in the keymap, Qt already reports the Latin key for ctrl.
      {Qt::Key_C, Qt::ControlModifier, "", 54, "ctrl-c", ""},
      // US keys: "+" needs shift.
      {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, "+", 21, "ctrl-shift-+", ""},
  };
  for (const auto& r : rows) {
    QKeyEvent e(QEvent::KeyPress, r.key, r.mods, r.scan_code, 0, 0, QString::fromUtf8(r.text));
    auto down = qt::to_key_down(e);
    ASSERT_TRUE(down) << r.keystroke;
    EXPECT_EQ(down->keystroke.to_string(), r.keystroke);
    EXPECT_EQ(down->text, r.typed) << r.keystroke;
  }
}

TEST_F(ActionTest, BindingsFireFromARussianLayoutAndShiftedSymbolsFromUsKeys) {
  ASSERT_TRUE(app.bind_keys(
      {{"ctrl-a", "editor::SelectAll", "Editor"}, {"ctrl-+", "editor::Copy", "Editor"}}));
  TestWindow w(t, {200, 100}, editor);
  w.click({50, 50});
  EXPECT_TRUE(w.native_key(0x424, {.control = true}, "ф", 38));                        // Ctrl+Ф
  EXPECT_TRUE(w.native_key(Qt::Key_Plus, {.control = true, .shift = true}, "+", 21));  // Ctrl+=
  EXPECT_TRUE(w.native_key(Qt::Key_Plus, {.control = true}, "+", 86));  // the keypad's plus
  EXPECT_EQ(log(), (std::vector<std::string>{"select all", "copy", "copy"}));
}
