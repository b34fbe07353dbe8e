// The code input in a headless window: its key map, the input method, the clipboard, selection
// painting and mouse selection, and painting (and repainting) only the rows in view.

#include "app/components/code_input/code_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/components/code_input/code_input_keys.h"
#include "app/components/input_window.h"
#include "app/components/text_editing/selection_geometry.h"
#include "ui/platform/qt/qt_text_system.h"

namespace vy::app {
namespace {

using testing::InputRoot;
using Event = CodeInputEvent;

Event moved(std::size_t offset) {
  return {Event::CursorMoved{offset}};
}
// The new text, and the bytes [start, end) of the text before it that `inserted` replaced.
Event changed(std::string text, std::size_t start, std::size_t end, std::string inserted) {
  return {Event::Changed{std::make_shared<const GapText>(std::move(text)),
                         ContentEdit{start, end, std::move(inserted)}}};
}

std::string describe(const std::vector<Event>& events) {
  std::string out;
  for (const Event& e : events) {
    if (const auto* c = e.get<Event::Changed>()) {
      out += "Changed(" + c->text->str() + ", " + std::to_string(c->edit.start) + ".." +
             std::to_string(c->edit.end) + " " + c->edit.text + ") ";
    } else if (const auto* m = e.get<Event::CursorMoved>()) {
      out += "CursorMoved(" + std::to_string(m->offset) + ") ";
    } else {
      static const char* names[] = {"", "", "Save", "Reload", "CloseTab", "NextTab", "PrevTab"};
      out += std::string(names[e.value.index()]) + " ";
    }
  }
  return out;
}

class CodeInputTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bind_code_input_keys(app)); }

  void open(ui::Size size = {400, 300}) {
    w = std::make_unique<ui::TestWindow>(t, size, [this](ui::Window& window, ui::App& a) {
      input = CodeInput::create(window, a, "Type here");
      subscription =
          a.subscribe<Event>(input.id(), [this](const Event& e, ui::App&) { events.push_back(e); });
      root = a.new_entity<InputRoot>([&](ui::Context<InputRoot>&) {
        InputRoot r;
        r.input = ui::AnyView(input);
        return r;
      });
      return ui::AnyView(root);
    });
  }
  const CodeInput& in() { return input.read(app); }
  void focus() {
    w->window().focus(in().focus_handle());
    w->draw_if_needed();
  }
  void set_text(std::string text) {
    input.update(app, [&](CodeInput& c, ui::Context<CodeInput>& cx) { c.set_text(text, cx); });
    w->draw_if_needed();
  }
  // A selection from the anchor to the caret, made through the input method's protocol and the
  // shift-arrow keys (ASCII text); its events are forgotten.
  void select(std::size_t anchor, std::size_t caret) {
    w->window().input_handler()->replace_text_in_range(ui::Utf16Range{anchor, anchor}, "");
    w->draw_if_needed();
    for (std::size_t i = anchor; i < caret; ++i) w->key("shift-right");
    for (std::size_t i = caret; i < anchor; ++i) w->key("shift-left");
    events.clear();
  }
  ui::Bounds text_bounds() { return *in().last_bounds(); }
  float line_height() { return text_bounds().size.height / static_cast<float>(lines()); }
  std::size_t lines() { return in().model().line_starts().size(); }

  ui::TestApp t;
  ui::App& app = t.app();
  ui::Entity<CodeInput> input;
  ui::Entity<InputRoot> root;
  std::vector<Event> events;
  ui::Subscription subscription;
  std::unique_ptr<ui::TestWindow> w;
};

TEST_F(CodeInputTest, BindsTheTwentyTwoActionsInItsOwnContext) {
  ASSERT_EQ(code_input_bindings().size(), 29u);
  std::vector<std::string> keystrokes;
  for (const ui::KeyBinding& b : app.key_map().bindings()) {
    EXPECT_EQ(b.context, "VyCodeInput");
    keystrokes.push_back(b.keystroke.to_string());
  }
  const std::vector<std::string> expected{
      "backspace",     "delete",   "left",       "right", "up",     "down",   "shift-left",
      "shift-right",   "shift-up", "shift-down", "home",  "end",    "ctrl-a", "cmd-a",
      "ctrl-c",        "cmd-c",    "ctrl-v",     "cmd-v", "ctrl-x", "cmd-x",  "enter",
      "ctrl-s",        "cmd-s",    "ctrl-r",     "cmd-r", "ctrl-w", "cmd-w",  "ctrl-tab",
      "ctrl-shift-tab"};
  EXPECT_EQ(keystrokes, expected);
}

// Each keystroke on a text and selection: the text, the selection and the events after it; every
// ctrl- keystroke also as its cmd- twin, except ctrl-tab and ctrl-shift-tab.
TEST_F(CodeInputTest, KeyTable) {
  struct Case {
    const char* keystroke;
    std::string text;
    std::size_t anchor, caret;
    std::string want_text;
    std::size_t want_start, want_end;
    bool want_reversed;
    std::vector<Event> want_events;
  };
  const std::string t7 = "ab\ncdef";
  const std::vector<Case> cases{
      {"backspace",
       t7,
       2,
       2,
       "a\ncdef",
       1,
       1,
       false,
       {moved(1), changed("a\ncdef", 1, 2, ""), moved(1)}},
      {"backspace", t7, 1, 5, "aef", 1, 1, false, {changed("aef", 1, 5, ""), moved(1)}},
      {"delete",
       t7,
       0,
       0,
       "b\ncdef",
       0,
       0,
       false,
       {moved(1), changed("b\ncdef", 0, 1, ""), moved(0)}},
      {"delete", t7, 7, 7, t7, 7, 7, false, {}},
      {"backspace", t7, 0, 0, t7, 0, 0, false, {}},
      {"left", t7, 2, 2, t7, 1, 1, false, {moved(1)}},
      {"left", t7, 5, 1, t7, 1, 1, false, {moved(1)}},
      {"right", t7, 2, 2, t7, 3, 3, false, {moved(3)}},
      {"right", t7, 5, 1, t7, 5, 5, false, {moved(5)}},
      {"up", t7, 6, 6, t7, 2, 2, false, {moved(2)}},
      {"down", t7, 2, 2, t7, 5, 5, false, {moved(5)}},
      {"up", t7, 1, 1, t7, 0, 0, false, {moved(0)}},
      {"down", t7, 4, 4, t7, 7, 7, false, {moved(7)}},
      {"shift-left", t7, 2, 2, t7, 1, 2, true, {moved(1)}},
      {"shift-right", t7, 2, 2, t7, 2, 3, false, {moved(3)}},
      {"shift-up", t7, 6, 6, t7, 2, 6, true, {moved(2)}},
      {"shift-down", t7, 2, 2, t7, 2, 5, false, {moved(5)}},
      {"home", t7, 6, 6, t7, 3, 3, false, {moved(3)}},
      {"end", t7, 3, 3, t7, 7, 7, false, {moved(7)}},
      {"ctrl-a", t7, 4, 4, t7, 0, 7, false, {moved(0), moved(7)}},
      {"enter", t7, 2, 2, "ab\n\ncdef", 3, 3, false, {changed("ab\n\ncdef", 2, 2, "\n"), moved(3)}},
      {"enter", t7, 1, 4, "a\ndef", 2, 2, false, {changed("a\ndef", 1, 4, "\n"), moved(2)}},
      {"ctrl-s", t7, 1, 4, t7, 1, 4, false, {Event{Event::Save{}}}},
      {"ctrl-r", t7, 1, 4, t7, 1, 4, false, {Event{Event::Reload{}}}},
      {"ctrl-w", t7, 1, 4, t7, 1, 4, false, {Event{Event::CloseTab{}}}},
      {"ctrl-tab", t7, 1, 4, t7, 1, 4, false, {Event{Event::NextTab{}}}},
      {"ctrl-shift-tab", t7, 1, 4, t7, 1, 4, false, {Event{Event::PrevTab{}}}},
      {"cmd-tab", t7, 1, 4, t7, 1, 4, false, {}},
      {"tab", t7, 1, 4, t7, 1, 4, false, {}},
      {"shift-home", t7, 5, 5, t7, 5, 5, false, {}},
  };
  open();
  focus();
  for (const Case& c : cases) {
    std::vector<std::string> keystrokes{c.keystroke};
    const std::string k = c.keystroke;
    if (k.starts_with("ctrl-") && k.find("tab") == std::string::npos) {
      keystrokes.push_back("cmd-" + k.substr(5));
    }
    for (const std::string& keystroke : keystrokes) {
      set_text(c.text);
      select(c.anchor, c.caret);
      const std::uint64_t renders = w->render_count(input.id());
      w->key(keystroke);
      const TextEditingModel& m = in().model();
      const std::string name = keystroke + " on " + ::testing::PrintToString(c.text) + " " +
                               std::to_string(c.anchor) + ".." + std::to_string(c.caret);
      EXPECT_EQ(m.content(), c.want_text) << name;
      EXPECT_EQ(m.selected_range(), (ByteRange{c.want_start, c.want_end})) << name;
      if (c.want_start != c.want_end) {
        EXPECT_EQ(m.selection_reversed(), c.want_reversed) << name;
      }
      EXPECT_EQ(events, c.want_events) << name << ": " << describe(events);
      // The events without data leave the view alone.
      const bool only_events = !c.want_events.empty() && c.want_events.front().value.index() > 1;
      if (only_events) {
        EXPECT_EQ(w->render_count(input.id()), renders) << name;
      }
    }
  }
}

TEST_F(CodeInputTest, CtrlTabAndCtrlShiftTabReachTheInputAsTheWindowDeliversThem) {
  open();
  focus();
  EXPECT_TRUE(w->native_key(testing::kQtKeyTab, {.control = true}, "\t"));
  EXPECT_TRUE(w->native_key(testing::kQtKeyBacktab, {.control = true, .shift = true}, ""));
  EXPECT_EQ(events, (std::vector<Event>{Event{Event::NextTab{}}, Event{Event::PrevTab{}}}));
}

TEST_F(CodeInputTest, KeysReachTheInputOnlyWhileItHasTheFocus) {
  open();
  set_text("ab");
  EXPECT_FALSE(w->key("ctrl-s"));
  w->type("x");
  EXPECT_EQ(in().content(), "ab");
  EXPECT_TRUE(events.empty());
  focus();
  w->type("x");
  EXPECT_EQ(in().content(), "abx");
  EXPECT_EQ(events, (std::vector<Event>{changed("abx", 2, 2, "x"), moved(3)}));
}

TEST_F(CodeInputTest, SetTextReportsNothingAndTypingContinuesAtItsEnd) {
  open();
  focus();
  set_text("fn main() {}\n");
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(in().model().selected_range(), (ByteRange{13, 13}));
  w->type("x");
  EXPECT_EQ(in().content(), "fn main() {}\nx");
}

TEST_F(CodeInputTest, InputMethodComposition) {
  open();
  focus();
  w->ime_preedit("k", 1);
  EXPECT_EQ(in().content(), "k");
  EXPECT_EQ(in().model().marked_range(), (ByteRange{0, 1}));
  w->ime_preedit("ka", 2);
  EXPECT_EQ(in().content(), "ka");
  EXPECT_EQ(in().model().marked_range(), (ByteRange{0, 2}));
  w->ime_commit("か");
  EXPECT_EQ(in().content(), "か");
  EXPECT_FALSE(in().model().marked_range());
  EXPECT_EQ(in().model().selected_range(), (ByteRange{3, 3}));
  EXPECT_EQ(events,
            (std::vector<Event>{changed("k", 0, 0, "k"), moved(1), changed("ka", 0, 1, "ka"),
                                moved(2), changed("か", 0, 2, "か"), moved(3)}));

  // An empty composition clears the mark (and the composed text).
  w->ime_preedit("n", 1);
  ASSERT_TRUE(in().model().marked_range());
  w->ime_preedit("", 0);
  EXPECT_FALSE(in().model().marked_range());
  EXPECT_EQ(in().content(), "か");
}

TEST_F(CodeInputTest, BackspaceDuringACompositionLandsOnTheMarkedText) {
  open();
  focus();
  set_text("ab");
  w->ime_preedit("ka", 1);  // the input method's caret inside its composition
  ASSERT_EQ(in().content(), "abka");
  ASSERT_EQ(in().model().selected_range(), (ByteRange{3, 3}));
  w->key("backspace");
  EXPECT_EQ(in().content(), "ab");
  EXPECT_FALSE(in().model().marked_range());
}

TEST_F(CodeInputTest, TheCandidateWindowSitsOnTheCaretsRow) {
  open();
  focus();
  set_text("ab\ncd");
  const auto rect = w->ime_cursor_rectangle();
  ASSERT_TRUE(rect);
  const ui::Bounds b = text_bounds();
  const float lh = line_height();
  EXPECT_NEAR(rect->top(), b.top() + lh, 0.01);
  EXPECT_NEAR(rect->size.height, lh, 0.01);
  EXPECT_GT(rect->left(), b.left());
  EXPECT_NEAR(rect->right(), b.right(), 0.01);  // to the element's right edge
  // The same x as the caret painted after "cd".
  const auto carets = testing::quads_of_width(w->window(), kCaretWidth);
  ASSERT_EQ(carets.size(), 1u);
  EXPECT_NEAR(carets[0].left(), rect->left(), 0.01);
  EXPECT_NEAR(carets[0].top(), rect->top(), 0.01);
}

TEST_F(CodeInputTest, ClipboardRules) {
  open();
  focus();
  app.clipboard().write_text("SENTINEL");
  set_text("one two");
  w->key("ctrl-c");
  w->key("ctrl-x");
  EXPECT_EQ(app.clipboard().read_text(), "SENTINEL");  // an empty selection copies nothing
  EXPECT_EQ(in().content(), "one two");
  EXPECT_TRUE(events.empty());

  select(4, 7);
  w->key("cmd-c");
  EXPECT_EQ(app.clipboard().read_text(), "two");
  EXPECT_EQ(in().content(), "one two");
  w->key("ctrl-x");
  EXPECT_EQ(in().content(), "one ");
  EXPECT_EQ(app.clipboard().read_text(), "two");

  app.clipboard().write_text("x\r\ny\r\n");
  w->key("ctrl-v");
  EXPECT_EQ(in().content(), "one x\r\ny\r\n");  // line ends as they were
  EXPECT_EQ(in().model().selected_range(), (ByteRange{10, 10}));
}

TEST_F(CodeInputTest, SelectionRectanglesByPixels) {
  open();
  focus();
  set_text("ace\nmnu\n\nrsv");
  const ui::Bounds b = text_bounds();
  const float lh = line_height();
  const ui::Rgba selected = testing::over_white(kSelectionColor);
  auto pixel = [&](float x, float row) {
    return w->pixel(static_cast<int>(b.left() + x), static_cast<int>(b.top() + row * lh + 2));
  };
  // From the middle of the first row to the start of the next: one rectangle, on the first row.
  select(1, 4);
  w->render();
  EXPECT_EQ(testing::quads_of_width(w->window(), kCaretWidth).size(), 0u);
  EXPECT_TRUE(testing::close_to(pixel(12, 0), selected));
  EXPECT_TRUE(testing::close_to(pixel(1, 0), ui::white()));   // before the selection
  EXPECT_TRUE(testing::close_to(pixel(1, 1), ui::white()));   // the next row's start
  EXPECT_TRUE(testing::close_to(pixel(40, 0), ui::white()));  // no width for the line break

  // Across an empty line: nothing is painted on it.
  select(4, 12);
  w->render();
  EXPECT_TRUE(testing::close_to(pixel(4, 1), selected));
  EXPECT_TRUE(testing::close_to(pixel(1, 2), ui::white()));
  EXPECT_TRUE(testing::close_to(pixel(4, 3), selected));

  // The caret is painted only while the input has the focus; the selection either way.
  select(5, 5);
  w->render();
  auto carets = testing::quads_of_width(w->window(), kCaretWidth);
  ASSERT_EQ(carets.size(), 1u);
  EXPECT_NEAR(carets[0].top(), b.top() + lh, 0.01);
  select(0, 3);
  w->window().blur();
  w->render();
  EXPECT_TRUE(testing::quads_of_width(w->window(), kCaretWidth).empty());
  EXPECT_TRUE(testing::close_to(pixel(12, 0), selected));
}

TEST_F(CodeInputTest, AnEmptyInputShowsItsPlaceholderOneLineHighWithTheCaretAtItsStart) {
  open();
  focus();
  const ui::Bounds b = text_bounds();
  EXPECT_NEAR(b.size.height, 13 * 1.3, 0.01);  // one line of 13 px text
  const auto carets = testing::quads_of_width(w->window(), kCaretWidth);
  ASSERT_EQ(carets.size(), 1u);
  EXPECT_NEAR(carets[0].left(), b.left(), 0.01);
  // A press on the placeholder gives offset 0.
  w->click({b.left() + 30, b.top() + 4});
  EXPECT_EQ(in().model().selected_range(), (ByteRange{0, 0}));
}

TEST_F(CodeInputTest, MouseSelectionAndADragReleasedOutside) {
  open();
  set_text("abcdef\nghijkl");
  const ui::Bounds b = text_bounds();
  const float lh = line_height();
  const ui::ShapedLine& row0 =
      input.update(app, [](CodeInput& c, ui::Context<CodeInput>&) -> const ui::ShapedLine& {
        return c.painted_lines().line(0);
      });
  const float x1 = b.left() + row0.x_for_index(1);
  const float x4 = b.left() + row0.x_for_index(4);
  // A press focuses the input and puts the caret where it lands.
  w->mouse_move({x1, b.top() + lh / 2});
  w->mouse_down({x1, b.top() + lh / 2});
  EXPECT_TRUE(in().focus_handle().is_focused(w->window()));
  EXPECT_TRUE(in().model().is_selecting());
  EXPECT_EQ(in().model().selected_range(), (ByteRange{1, 1}));
  w->mouse_move({x4, b.top() + lh / 2}, true);
  EXPECT_EQ(in().model().selected_range(), (ByteRange{1, 4}));
  // Out of the input and released below it: the drag ends there.
  w->mouse_move({x4, b.bottom() + 40}, true);
  w->mouse_up({x4, b.bottom() + 40});
  EXPECT_FALSE(in().model().is_selecting());
  w->mouse_move({x1, b.top() + lh * 1.5f});
  EXPECT_EQ(in().model().selected_range(), (ByteRange{1, 4}));
  // Shift-press extends from the anchor.
  w->mouse_down({x1, b.top() + lh * 1.5f}, ui::MouseButton::Left, {.shift = true});
  w->mouse_up({x1, b.top() + lh * 1.5f});
  EXPECT_EQ(in().model().selected_range(), (ByteRange{1, 8}));
  EXPECT_EQ(events.back(), moved(8));
}

TEST_F(CodeInputTest, ShapesAndPaintsOnlyTheRowsInView) {
  open({400, 300});
  focus();
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "line " + std::to_string(i) + "\n";
  set_text(text);
  const float lh = line_height();
  EXPECT_NEAR(text_bounds().size.height, lh * 10001, 0.5);
  const std::size_t in_view = static_cast<std::size_t>(300 / lh) + 2;
  EXPECT_LE(in().row_cache().size(), in_view + 1);  // and the placeholder's, painted before
  const std::uint64_t shaped = in().row_cache().shaped_count();
  // Typing on a row in view shapes that row again, and nothing else.
  w->window().input_handler()->replace_text_in_range(ui::Utf16Range{0, 0}, "");
  w->draw_if_needed();
  w->render();
  w->type("x");
  EXPECT_EQ(in().row_cache().shaped_count(), shaped + 1);
  // The frame repaints the typed row (and what overlaps it), not the view, and leaves the image
  // as a full paint would.
  w->render();
  float repainted_height = 0;
  for (const ui::Bounds& r : w->last_repainted()) repainted_height += r.size.height;
  EXPECT_GT(repainted_height, 0);
  EXPECT_LT(repainted_height, lh * 4);
  EXPECT_FALSE(w->differs_from_full_paint());
  // A line break moves every row below it down: they are found again, not shaped anew; only the
  // broken row's first part and the row coming into view at the bottom are.
  w->key("enter");
  w->render();
  EXPECT_LE(in().row_cache().shaped_count(), shaped + 3);
  EXPECT_FALSE(w->differs_from_full_paint());
  const std::uint64_t shaped_after_break = in().row_cache().shaped_count();
  // Hit-testing a row far below the view shapes it on demand.
  const ui::Bounds b = text_bounds();
  const std::optional<std::size_t> index = w->window().input_handler()->character_index_for_point(
      {b.left() + 1, b.top() + lh * 9001.5f});
  EXPECT_EQ(in().row_cache().shaped_count(), shaped_after_break + 1);
  EXPECT_EQ(index, in().content().find("\nline 9000\n") + 1);
}

// A long row is shaped in a part around what is shown, a new one at every key typed in it: the
// input keeps the part between paints, and the window's shared line cache keeps none of them
// (there each key's part would stay, hundreds of kilobytes, until its budget of tens of megabytes
// ran out).
TEST_F(CodeInputTest, PartsOfALongRowStayOutOfTheSharedLineCache) {
  open({400, 300});
  focus();
  set_text(std::string(100'000, 'm'));
  // The caret at the row's start, in the part shown.
  w->window().input_handler()->replace_text_in_range(ui::Utf16Range{0, 0}, "");
  w->draw_if_needed();
  w->render();
  const auto& lines = dynamic_cast<ui::qt::QtTextSystem&>(app.text_system()).cached_lines();
  const std::size_t cached = lines.size();
  const std::uint64_t shaped = in().row_cache().shaped_count();
  for (int key = 0; key < 5; ++key) {
    w->type("y");
    w->render();
  }
  EXPECT_EQ(in().row_cache().shaped_count(), shaped + 5);
  EXPECT_EQ(lines.size(), cached);
  // The part painted is the row's start with the typed characters.
  bool drawn = false;
  for (const ui::Primitive& primitive : w->window().scene().primitives) {
    const auto* run = std::get_if<ui::TextPrim>(&primitive);
    if (run != nullptr && run->line->text().starts_with("yyyyymmm")) drawn = true;
  }
  EXPECT_TRUE(drawn);
}

}  // namespace
}  // namespace vy::app
