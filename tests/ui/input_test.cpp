/*
 * Drives views through a TestWindow with simulated presses, moves, wheel turns, keys and
 * input-method text, then checks what the listeners logged, what was painted and where scrolling
 * came to rest. InputTest supplies the app and a log shared by the recorded listeners; FocusTest
 * adds a text field inside a shell, with key bindings for both. A click focuses the field,
 * painting registers its input handler under that focus, and typed or composed text then edits the
 * field through the handler. Views read the test's local variables while rendering, so a test that
 * changes one calls draw() before it sends the next event.
 */
#include <gtest/gtest.h>

#include "core/support/unicode.h"
#include "fn_view.h"

using namespace vy::ui;
using namespace vy::ui::testing;

namespace {

class InputTest : public ::testing::Test {
 protected:
  // Declared before app, which is initialised from it: members are constructed in declaration
  // order.
  TestApp t;
  App& app = t.app();
  std::vector<std::string> log;
  // The listener keeps its own copies of name and stop, so both are fixed when the view renders.
  // It also holds this, so it must not outlive the fixture.
  Listener<MouseDownEvent> record(std::string name, bool stop = false) {
    return [this, name, stop](const MouseDownEvent&, Window& w, App&) {
      log.push_back(name);
      if (stop) w.stop_propagation();
    };
  }
};

}  // namespace

TEST_F(InputTest, PressesBubbleFromTheTopmostElementToItsAncestors) {
  bool stop = false;
  // Captures by reference, so each render reads the current value of stop and hands it to
  // record().
  auto v = make_view(app, [&](Window&, Context<FnView>&) -> AnyElement {
    return div()
        .id("root")
        .size_full()
        .on_mouse_down(MouseButton::Left, record("root"))
        .child(div()
                   .id("outer")
                   .p(px(20))
                   .on_mouse_down(MouseButton::Left, record("outer"))
                   .child(div()
                              .id("inner")
                              .size(px(50))
                              .on_mouse_down(MouseButton::Left, record("inner", stop))
                              .on_mouse_down(MouseButton::Right, record("inner-right"))));
  });
  TestWindow w(t, {300, 200}, v);
  auto inner = w.find_by_id("inner");
  ASSERT_TRUE(inner);
  // The outer box's padding of 20 puts the inner one at (20, 20), so it covers 20 to 70 on both
  // axes.
  EXPECT_EQ(inner->bounds, (Bounds{{20, 20}, {50, 50}}));
  w.click(inner->center());
  EXPECT_EQ(log, (std::vector<std::string>{"inner", "outer", "root"}));
  log.clear();
  // (5, 5) lies in the outer box's padding, before the inner box starts at 20.
  w.click({5, 5});
  EXPECT_EQ(log, (std::vector<std::string>{"outer", "root"}));
  log.clear();
  stop = true;
  // The listeners of the first frame carry stop = false; only a new render builds one that stops
  // the press.
  w.draw();
  w.click(inner->center());
  EXPECT_EQ(log, (std::vector<std::string>{"inner"}));
  log.clear();
  // The outer box and the root listen for the left button only, so one entry is expected although
  // this listener does not stop the press.
  w.click(inner->center(), MouseButton::Right);
  EXPECT_EQ(log, (std::vector<std::string>{"inner-right"}));
}

TEST_F(InputTest, AnOccludingBackdropBlocksPressesHoverAndWheelBeneathIt) {
  bool modal = false;
  ScrollHandle scroll;
  auto v = make_view(app, [&](Window&, Context<FnView>&) -> AnyElement {
    auto list = div()
                    .id("list")
                    .w_full()
                    .flex_col()
                    .h(px(100))
                    .overflow_y_scroll()
                    .track_scroll(scroll)
                    .hover([](HoverStyle& h) { h.background = rgb(0xff0000); })
                    .on_mouse_down(MouseButton::Left, record("list"));
    // Ten rows of 40 px make 400 px in a box of 100, so a wheel turn that got through the backdrop
    // would really move the offset. Without flex_shrink_0 the column could squeeze the rows
    // instead of overflowing.
    for (int i = 0; i < 10; ++i) list.child(div().h(px(40)).flex_shrink_0().child("row"));
    auto root = div().id("root").size_full().relative().child(std::move(list));
    if (modal) {
      root.child(div()
                     .id("backdrop")
                     .absolute()
                     .inset(px(0))
                     .occlude()
                     .on_mouse_down(MouseButton::Left, record("backdrop")));
    }
    return root;
  });
  TestWindow w(t, {300, 200}, v);
  w.mouse_move({50, 50});
  EXPECT_TRUE(w.find_by_id("list")->hovered);
  modal = true;
  w.draw();
  // A fresh move after the redraw, one pixel further on, so hover is worked out against the tree
  // that now holds the backdrop.
  w.mouse_move({50, 51});
  EXPECT_FALSE(w.find_by_id("list")->hovered);
  EXPECT_TRUE(w.find_by_id("backdrop")->hovered);
  w.click({50, 50});
  EXPECT_EQ(log, (std::vector<std::string>{"backdrop"}));
  // Two lines towards the end: the same kind of turn scrolls an uncovered list, so an offset still
  // at 0 means the backdrop took it.
  w.scroll_wheel({50, 50}, {0, -2});
  EXPECT_FLOAT_EQ(scroll.offset().y, 0);
}

TEST_F(InputTest, ADragEndsOnAReleaseAnywhere) {
  std::vector<std::string> events;
  auto v = make_view(app, [&](Window&, Context<FnView>&) -> AnyElement {
    return div().size_full().child(
        div()
            .id("handle")
            .size(px(40))
            .on_mouse_up(MouseButton::Left,
                         [&](const MouseUpEvent&, Window&, App&) { events.push_back("up"); })
            .on_mouse_up_out(MouseButton::Left, [&](const MouseUpEvent&, Window&,
                                                    App&) { events.push_back("up-out"); })
            .on_drag_move([&](const MouseMoveEvent& e, Window&, App&) {
              events.push_back("move " + std::to_string(static_cast<int>(e.position.x)));
            })
            .on_drag_end([&](const MouseUpEvent&, Window&, App&) { events.push_back("end"); })
            .on_mouse_move(
                [&](const MouseMoveEvent&, Window&, App&) { events.push_back("over"); }));
  });
  TestWindow w(t, {400, 200}, v);
  w.mouse_down({10, 10});
  w.mouse_move({200, 100}, true);
  w.mouse_up({300, 150});
  // Away from the handle only the drag listener hears the move, so there is no "over". The release
  // counts as "up-out" rather than "up", and the end of the drag comes last.
  EXPECT_EQ(events, (std::vector<std::string>{"move 200", "up-out", "end"}));
  events.clear();
  w.mouse_move({250, 100}, false);  // the drag is over
  EXPECT_TRUE(events.empty());
  w.click({10, 10});
  // The leading "over" shows that click() moves the pointer there before it presses. That move
  // comes before the drag starts, so no "move 10" is logged, yet a press and release without
  // movement still ends with "end".
  EXPECT_EQ(events, (std::vector<std::string>{"over", "up", "end"}));
}

TEST_F(InputTest, WheelScrollsInLinesOrPixelsAndClampsToTheEnd) {
  ScrollHandle scroll;
  auto v = make_view(app, [&](Window&, Context<FnView>&) -> AnyElement {
    auto list =
        div().id("list").w_full().flex_col().h(px(200)).overflow_y_scroll().track_scroll(scroll);
    for (int i = 0; i < 20; ++i)
      list.child(div().h(px(50)).flex_shrink_0().child("row " + std::to_string(i)));
    return div().size_full().child(std::move(list));
  });
  TestWindow w(t, {300, 300}, v);
  EXPECT_EQ(scroll.child_count(), 20u);
  // 20 rows of 50 px are 1000 px of content; less the 200 px box, 800 px are left to scroll.
  EXPECT_FLOAT_EQ(scroll.max_offset().height, 800);
  EXPECT_FLOAT_EQ(scroll.child_top(3), 150);
  w.scroll_wheel({50, 50}, {0, -1}, true);  // one notch towards the end: one line of 20 px
  EXPECT_FLOAT_EQ(scroll.offset().y, 20);
  // With false the amount is in pixels: 20 + 35 = 55. A negative wheel amount raises the offset.
  w.scroll_wheel({50, 50}, {0, -35}, false);
  EXPECT_FLOAT_EQ(scroll.offset().y, 55);
  EXPECT_FLOAT_EQ(w.find_by_text("row 0")->bounds.top(), -55);
  EXPECT_FLOAT_EQ(scroll.child_top(3), 150);  // tops do not depend on the offset
  // Far more than is left, so the offset stops at the maximum of 800.
  w.scroll_wheel({50, 50}, {0, -10000}, false);
  EXPECT_FLOAT_EQ(scroll.offset().y, 800);
  // Three lines of 20 px back towards the start: 800 - 60 = 740.
  w.scroll_wheel({50, 50}, {0, 3}, true);
  EXPECT_FLOAT_EQ(scroll.offset().y, 740);
  w.scroll_wheel({50, 250}, {0, 3}, true);  // outside the list
  EXPECT_FLOAT_EQ(scroll.offset().y, 740);
}

TEST_F(InputTest, ScrollToBottomAppliesAfterTheNewContentIsLaidOut) {
  ScrollHandle scroll;
  int rows = 3;
  auto v = make_view(app, [&](Window&, Context<FnView>&) -> AnyElement {
    auto list = div()
                    .id("list")
                    .w_full()
                    .flex_col()
                    .gap(px(10))
                    .h(px(100))
                    .overflow_y_scroll()
                    .track_scroll(scroll);
    for (int i = 0; i < rows; ++i) list.child(div().h(px(40)).flex_shrink_0());
    return div().size_full().child(std::move(list));
  });
  TestWindow w(t, {300, 300}, v);
  // Three rows and two gaps are 3 * 40 + 2 * 10 = 140 px, 40 more than the box.
  EXPECT_FLOAT_EQ(scroll.max_offset().height, 40);
  rows = 10;
  // Asked for while the last layout still allows only 40 px of scrolling. Applied at once it would
  // stop there; it has to wait for the layout of the ten rows, whose maximum is 390.
  scroll.scroll_to_bottom();
  w.draw();
  EXPECT_FLOAT_EQ(scroll.max_offset().height, 10 * 40 + 9 * 10 - 100);
  EXPECT_FLOAT_EQ(scroll.offset().y, scroll.max_offset().height);
  EXPECT_EQ(scroll.child_count(), 10u);
  // An offset before the start of the content, which the next layout has to bring back to 0.
  scroll.set_offset({0, -50});
  w.draw();
  EXPECT_FLOAT_EQ(scroll.offset().y, 0);  // clamped
}

TEST_F(InputTest, HoverStylesAndCursorsFollowThePointer) {
  // The two boxes stand side by side: the button covers x from 0 to 40, the field from 40 to 80,
  // and nothing lies beyond that.
  auto v = make_view(app, [&](Window&, Context<FnView>&) -> AnyElement {
    return div()
        .size_full()
        .child(div()
                   .id("button")
                   .size(px(40))
                   .bg(rgb(0x000080))
                   .cursor_pointer()
                   .hover([](HoverStyle& h) { h.background = rgb(0x00ff00); }))
        .child(div().id("field").size(px(40)).cursor(Cursor::IBeam));
  });
  TestWindow w(t, {200, 100}, v);
  EXPECT_EQ(w.pixel(20, 20), rgb(0x000080));
  w.mouse_move({20, 20});
  EXPECT_EQ(w.pixel(20, 20), rgb(0x00ff00));
  EXPECT_EQ(w.cursor(), Cursor::PointingHand);
  w.mouse_move({60, 20});
  EXPECT_EQ(w.pixel(20, 20), rgb(0x000080));
  EXPECT_EQ(w.cursor(), Cursor::IBeam);
  // The override shows at once, without a pointer move, and hides the cursor of whatever lies
  // beneath.
  w.window().set_cursor_override(Cursor::ResizeColumn);
  EXPECT_EQ(w.cursor(), Cursor::ResizeColumn);
  w.mouse_move({150, 20});
  EXPECT_EQ(w.cursor(), Cursor::ResizeColumn);
  // Once the override is cleared the pointer's own place decides again: at x = 150 it is over
  // neither box, hence the arrow.
  w.window().set_cursor_override(std::nullopt);
  EXPECT_EQ(w.cursor(), Cursor::Arrow);
}

namespace {

// A one-line field speaking the input-method protocol (UTF-16 ranges over a UTF-8 text).
struct Field {
  FocusHandle focus;
  // Kept as UTF-16 so that the protocol's ranges index it directly; it is converted to and from
  // UTF-8 only at the edges. A character such as 😀 takes two units.
  std::u16string text;
  // Half-open range in UTF-16 units; start equal to end is a plain caret.
  Utf16Range sel;
  // The stretch still being composed, which the next preedit or commit replaces; unset when no
  // composition is running.
  std::optional<Utf16Range> marked;
  // Names of the actions that reached the field, in order of arrival.
  std::vector<std::string> actions;

  static std::string utf8(const std::u16string& s) { return vy::utf16_to_utf8(s); }
  static std::u16string utf16(const std::string& s) { return vy::utf8_to_utf16(s); }
  std::string value() const { return utf8(text); }

  // Clamps the end to the text first and then the start to that end, so a range past the text
  // gives an empty string where substr would throw. With 3 units of text, {5, 9} becomes {3, 3}.
  // The range really used goes back through adj when it is given.
  std::optional<std::string> text_for_range(Utf16Range r, Utf16Range* adj, Window&,
                                            Context<Field>&) {
    r.end = std::min(r.end, text.size());
    r.start = std::min(r.start, r.end);
    if (adj) *adj = r;
    return utf8(text.substr(r.start, r.end - r.start));
  }
  std::optional<Utf16Selection> selected_text_range(Window&, Context<Field>&) {
    return Utf16Selection{sel, false};
  }
  std::optional<Utf16Range> marked_text_range(Window&, Context<Field>&) { return marked; }
  void unmark_text(Window&, Context<Field>&) { marked.reset(); }
  // Replaces the given range, or else the marked text, or else the selection, then puts the caret
  // after the insertion and ends the composition. With "xにほ" marked at {1, 3}, committing "日本"
  // replaces those two units and leaves the caret at {3, 3}. The start must lie within the text,
  // or std::u16string::replace throws.
  void replace_text_in_range(std::optional<Utf16Range> r, const std::string& s, Window&,
                             Context<Field>& cx) {
    Utf16Range at = r ? *r : marked ? *marked : sel;
    auto ins = utf16(s);
    text.replace(at.start, at.end - at.start, ins);
    sel = {at.start + ins.size(), at.start + ins.size()};
    marked.reset();
    cx.notify();
  }
  // Picks its target as replace_text_in_range does, but marks the inserted text so that the next
  // call without a range replaces it again. An empty string leaves an empty marked range at the
  // insertion point.
  void replace_and_mark_text_in_range(std::optional<Utf16Range> r, const std::string& s,
                                      std::optional<Utf16Range> new_sel, Window&,
                                      Context<Field>& cx) {
    Utf16Range at = r ? *r : marked ? *marked : sel;
    auto ins = utf16(s);
    text.replace(at.start, at.end - at.start, ins);
    marked = Utf16Range{at.start, at.start + ins.size()};
    // new_sel counts from the start of the inserted text, not of the field: a composition at 1
    // with {2, 2} puts the caret at 3. Without it the caret goes to the end of the marked text.
    sel = new_sel ? Utf16Range{at.start + new_sel->start, at.start + new_sel->end}
                  : Utf16Range{marked->end, marked->end};
    cx.notify();
  }
  // Pretends that each UTF-16 unit is 8 px wide, so a test can work out the caret's place without
  // fonts. Only the start of the range counts; the result is a caret 2 px wide.
  std::optional<Bounds> bounds_for_range(Utf16Range r, const Bounds& b, Window&, Context<Field>&) {
    return Bounds{{b.left() + 8.f * r.start, b.top()}, {2, b.size.height}};
  }
  std::optional<size_t> character_index_for_point(Point, Window&, Context<Field>&) { return 0; }

  // Defined below FieldElement, which it creates and which in turn needs Field to be complete.
  AnyElement render(Window& w, Context<Field>& cx);
};

// Connects the field to the window's text input. It takes one line of space and, on each paint,
// registers a handler through which the window reads and edits the entity.
struct FieldElement : CustomElement {
  Entity<Field> field;
  explicit FieldElement(Entity<Field> f) : field(std::move(f)) {}
  void request_layout(Window& w, App&) override {
    style.layout.width = pct(100);
    style.layout.height = px(w.line_height());
  }
  void paint(const Bounds& b, Window& w, App&) override {
    const FocusHandle& focus = field.read(w.app()).focus;
    // Done while painting because the final bounds are known only then; bounds_for_range works
    // from them to place the caret on screen.
    w.handle_input(focus, std::make_shared<EntityInputHandler<Field>>(field, w, b), b);
  }
};

AnyElement Field::render(Window&, Context<Field>& cx) {
  auto self = cx.entity();
  // Makes a listener that logs one action name. It runs long after the render, so it holds an
  // entity handle and goes back through update() to reach the state.
  auto act = [self](std::string name) {
    return [self, name](Window&, App& app) {
      self.update(app, [&](Field& f, Context<Field>&) { f.actions.push_back(name); });
    };
  };
  return div()
      .id("field")
      .key_context("VyTextInput")
      .track_focus(focus)
      .w(px(200))
      .cursor(Cursor::IBeam)
      .on_action("vy_text_input::Dismiss", act("Dismiss"))
      .on_action("vy_text_input::SelectAll", act("SelectAll"))
      .child(FieldElement(self));
}

// The field's parent, with an action of its own, so the tests can tell which of the two an escape
// reached.
struct Shell {
  Entity<Field> field;
  std::vector<std::string> actions;
  AnyElement render(Window&, Context<Shell>& cx) {
    // The listener holds the shell weakly, so a rendered frame does not keep the shell alive.
    auto self = cx.weak_entity();
    return div()
        .id("shell")
        .key_context("Workspace")
        .size_full()
        .flex_col()
        .on_action("workspace::CloseModal",
                   [self](Window&, App& app) {
                     self.update(
                         app, [](Shell& s, Context<Shell>&) { s.actions.push_back("CloseModal"); });
                   })
        .child(field)
        .child(div().id("elsewhere").h(px(50)).w_full());
  }
};

class FocusTest : public InputTest {
 protected:
  // Must come before shell, whose builder copies this handle. The app it uses belongs to the base
  // fixture and is already there.
  Entity<Field> field = app.new_entity<Field>([](Context<Field>& cx) {
    Field f;
    f.focus = FocusHandle::create(cx.app());
    return f;
  });
  Entity<Shell> shell = app.new_entity<Shell>([&](Context<Shell>&) {
    Shell s;
    s.field = field;
    return s;
  });
  // A fatal failure in here keeps the test body from running, so no test goes on with half of its
  // bindings.
  void SetUp() override {
    for (const char* name :
         {"workspace::CloseModal", "vy_text_input::Dismiss", "vy_text_input::SelectAll"}) {
      ASSERT_TRUE(app.register_action(name));
    }
    // Escape is bound twice on purpose: once without a context and once for the field's context,
    // so the focus decides which action runs.
    ASSERT_TRUE(app.bind_keys({{"escape", "workspace::CloseModal", ""},
                               {"escape", "vy_text_input::Dismiss", "VyTextInput"},
                               {"ctrl-a", "vy_text_input::SelectAll", "VyTextInput"},
                               {"cmd-a", "vy_text_input::SelectAll", "VyTextInput"}}));
  }
};

}  // namespace

TEST_F(FocusTest, PressFocusesAndTheFieldsContextBindingWins) {
  TestWindow w(t, {400, 200}, shell);
  EXPECT_TRUE(w.key("escape"));  // nothing focused: the context-free binding at the root
  EXPECT_EQ(shell.read(app).actions, std::vector<std::string>{"CloseModal"});
  EXPECT_FALSE(field.read(app).focus.is_focused(w.window()));

  w.click(w.find_by_id("field")->center());
  EXPECT_TRUE(field.read(app).focus.is_focused(w.window()));
  // Contexts are listed from the outermost element to the focused one.
  EXPECT_EQ(w.window().context_stack(), (std::vector<std::string>{"Workspace", "VyTextInput"}));
  EXPECT_TRUE(w.key("escape"));
  EXPECT_TRUE(w.key("cmd-a"));
  EXPECT_EQ(field.read(app).actions, (std::vector<std::string>{"Dismiss", "SelectAll"}));
  // Still the one entry from before the click: the second escape went to the field and not on to
  // the shell.
  EXPECT_EQ(shell.read(app).actions.size(), 1u);
}

TEST_F(FocusTest, TypedTextReachesOnlyTheFocusedField) {
  TestWindow w(t, {400, 200}, shell);
  w.type("ab");
  EXPECT_EQ(field.read(app).value(), "");
  w.click(w.find_by_id("field")->center());
  // The emoji lies outside the basic plane and takes two UTF-16 units, so the text also tests the
  // conversion both ways.
  w.type("héllo П😀");
  EXPECT_EQ(field.read(app).value(), "héllo П😀");
  EXPECT_FALSE(w.key("ctrl-q"));  // unbound and not text
  EXPECT_EQ(field.read(app).value(), "héllo П😀");
  w.window().blur();
  w.type("z");
  EXPECT_EQ(field.read(app).value(), "héllo П😀");
}

TEST_F(FocusTest, InputMethodCompositionMarksThenCommits) {
  TestWindow w(t, {400, 200}, shell);
  w.click(w.find_by_id("field")->center());
  w.type("x");
  w.ime_preedit("n", 1);
  EXPECT_EQ(field.read(app).value(), "xn");
  // The "x" takes unit 0, so the composed "n" is marked from 1 to 2.
  EXPECT_EQ(field.read(app).marked, (Utf16Range{1, 2}));
  w.ime_preedit("にほ", 2);
  EXPECT_EQ(field.read(app).value(), "xにほ");
  EXPECT_EQ(field.read(app).marked, (Utf16Range{1, 3}));
  EXPECT_EQ(field.read(app).sel, (Utf16Range{3, 3}));
  auto rect = w.ime_cursor_rectangle();
  ASSERT_TRUE(rect);
  // Three units stand before the caret, each counted as 8 px by bounds_for_range.
  EXPECT_FLOAT_EQ(rect->left(), w.find_by_id("field")->bounds.left() + 8 * 3);
  w.ime_commit("日本");
  EXPECT_EQ(field.read(app).value(), "x日本");
  EXPECT_FALSE(field.read(app).marked);
  EXPECT_EQ(field.read(app).sel, (Utf16Range{3, 3}));
  // A composition cancelled with an empty preedit removes the marked text.
  w.ime_preedit("ka", 2);
  // The "ka" was marked at {3, 5}; replacing that range with nothing leaves the committed text as
  // it was.
  w.ime_preedit("", 0);
  EXPECT_EQ(field.read(app).value(), "x日本");
}

TEST_F(InputTest, KeystrokesArriveNormalisedFromThePlatform) {
  std::vector<std::string> seen;
  auto v = make_view(app, [&](Window&, Context<FnView>&) -> AnyElement {
    return div().size_full().on_key_down([&](const KeyDownEvent& e, Window&, App&) {
      seen.push_back(e.keystroke.to_string() + "|" + e.text);
    });
  });
  TestWindow w(t, {100, 100}, v);
  for (const char* k : {"shift-tab", "ctrl-shift-tab", "cmd-p", "alt-j", "shift-a", "escape",
                        "home", "space", "ж"}) {
    w.key(k);
  }
  // Only keys that type something carry text. Shift stays a modifier beside the lower-case key,
  // while the text is already "A".
  EXPECT_EQ(seen, (std::vector<std::string>{"shift-tab|", "ctrl-shift-tab|", "cmd-p|", "alt-j|",
                                            "shift-a|A", "escape|", "home|", "space| ", "ж|ж"}));
}

// Hover listeners hear the pointer come over an element and leave it (for another element, for
// the gap beside it, or out of the window), leaving before entering.
TEST_F(InputTest, HoverListenersHearThePointerComeAndGo) {
  std::vector<std::string> heard;
  auto listen = [&](std::string name) {
    return [&heard, name](const bool& hovered, Window&, App&) {
      heard.push_back((hovered ? "+" : "-") + name);
    };
  };
  auto v = make_view(app, [&](Window&, Context<FnView>&) -> AnyElement {
    // The first box covers x from 0 to 40, the gap 40 to 60 and the second box 60 to 100, so the
    // move to 50 touches neither.
    return div()
        .size_full()
        .gap(px(20))
        .child(div().id("a").size(px(40)).on_hover(listen("a")))
        .child(div().id("b").size(px(40)).on_hover(listen("b")));
  });
  TestWindow w(t, {200, 100}, v);
  w.mouse_move({20, 20});
  w.mouse_move({25, 25});
  w.mouse_move({50, 20});  // the gap
  w.mouse_move({20, 20});
  w.mouse_move({80, 20});
  w.mouse_leave();
  // The move from (20, 20) to (25, 25) stays inside the first box and adds nothing; the jump from
  // one box straight to the other logs the leave first.
  EXPECT_EQ(heard, (std::vector<std::string>{"+a", "-a", "+a", "-a", "+b", "-b"}));
}
