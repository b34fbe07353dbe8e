// The text input in a headless window: its key map and events, the input method, the clipboard,
// masking, wrapping with real shaping, and mouse selection.

#include "app/components/text_input/text_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/components/input_window.h"
#include "app/components/text_editing/selection_geometry.h"
#include "app/components/text_editing/text_wrap.h"
#include "app/components/text_input/shaped_wrap_measure.h"
#include "app/components/text_input/text_input_keys.h"

namespace vy::app {
namespace {

using testing::InputRoot;
using Event = TextInputEvent;

// A test builds its own GapText here, so comparing it with a reported event holds only because
// Event equality looks at the text and not at the shared pointer.
Event changed(std::string text) {
  return {Event::Changed{std::make_shared<const GapText>(std::move(text))}};
}
Event submitted(std::string text) {
  return {Event::Submitted{std::move(text)}};
}

// Readable form of an event list for failure messages, since the events themselves are variants. A
// GapText is flattened with str() to be printed.
std::string describe(const std::vector<Event>& events) {
  std::string out;
  for (const Event& e : events) {
    if (const auto* c = e.get<Event::Changed>()) {
      out += "Changed(" + c->text->str() + ") ";
    } else if (const auto* s = e.get<Event::Submitted>()) {
      out += "Submitted(" + s->text + ") ";
    } else {
      // Indexed by the variant's position. The first two entries stay blank because Changed and
      // Submitted are handled above, so a new alternative needs a name here at its own position.
      static const char* names[] = {"", "", "NavigateUp", "NavigateDown", "Dismissed"};
      out += std::string(names[e.value.index()]) + " ";
    }
  }
  return out;
}

// Holds one input in one test window. Members are destroyed in reverse order: `t` comes first
// because `app` refers into it, and `w` comes last so the window goes while the entities, the
// event list and the subscription still exist.
class TextInputTest : public ::testing::Test {
 protected:
  // The keys are bound before a test opens its window. A fatal failure here makes gtest skip the
  // test body, so no test runs with a missing key map.
  void SetUp() override { ASSERT_TRUE(bind_text_input_keys(app)); }

  // Call this before anything that reads `input` or `w`: the window's builder fills in `input`,
  // `subscription` and `root`. Without a width the root gets an empty optional, and `decorate`
  // lets a test add handlers to the root element.
  void open(std::optional<float> width = {}, std::string family = "DejaVu Sans",
            std::function<void(ui::Div&)> decorate = {}) {
    w = std::make_unique<ui::TestWindow>(
        t, ui::Size{400, 300}, [=, this](ui::Window& window, ui::App& a) {
          input = TextInput::create(window, a, "Search files");
          // The subscription is kept in a member so that it lives as long as the test. Events are
          // copied into `events` in the order they arrive, which the tests compare exactly.
          subscription = a.subscribe<Event>(
              input.id(), [this](const Event& e, ui::App&) { events.push_back(e); });
          root = a.new_entity<InputRoot>([&](ui::Context<InputRoot>&) {
            InputRoot r;
            r.input = ui::AnyView(input);
            r.input_width = width;
            r.family = family;
            r.decorate = decorate;
            return r;
          });
          return ui::AnyView(root);
        });
  }
  const TextInput& in() { return input.read(app); }
  // Changes the input inside an update and then draws, so line starts, layout and bounds read
  // afterwards belong to the new state and not to the previous frame.
  template <class F>
  void with_input(F f) {
    input.update(app, [&](TextInput& i, ui::Context<TextInput>& cx) { f(i, cx); });
    w->draw_if_needed();
  }
  // Tests call this before select() or the typed edits, which go through the window's input
  // handler. The draw lets the focused state take effect before the next step.
  void focus() {
    w->window().focus(in().focus_handle());
    w->draw_if_needed();
  }
  void set_text(std::string text) {
    with_input([&](TextInput& i, ui::Context<TextInput>& cx) { i.set_text(text, cx); });
  }
  // A selection from the anchor to the caret (ASCII text); its events are forgotten.
  void select(std::size_t anchor, std::size_t caret) {
    // Replacing an empty range with nothing keeps the text and puts the caret at the anchor. The
    // range counts UTF-16 units while the arguments are byte offsets, which agree for ASCII. At
    // most one of the loops below runs: anchor 5 and caret 1 give four shift-left presses and the
    // selection 1..5 with the caret at 1.
    w->window().input_handler()->replace_text_in_range(ui::Utf16Range{anchor, anchor}, "");
    w->draw_if_needed();
    for (std::size_t i = anchor; i < caret; ++i) w->key("shift-right");
    for (std::size_t i = caret; i < anchor; ++i) w->key("shift-left");
    events.clear();
  }
  // Needs a painted frame, as the optional bounds are dereferenced without a check.
  ui::Bounds text_bounds() { return *in().last_bounds(); }
  // Finds carets among the painted quads by their width, so an empty result means that no caret
  // was drawn.
  std::vector<ui::Bounds> carets() { return testing::quads_of_width(w->window(), kCaretWidth); }

  ui::TestApp t;
  ui::App& app = t.app();
  ui::Entity<TextInput> input;
  ui::Entity<InputRoot> root;
  std::vector<Event> events;
  ui::Subscription subscription;
  std::unique_ptr<ui::TestWindow> w;
};

// Needs no window, since SetUp has already bound the keys. The list is compared whole and in
// order, so adding, dropping or moving a binding has to be repeated here.
TEST_F(TextInputTest, BindsTheTwentyKeystrokesInOrderInItsOwnContext) {
  std::vector<std::string> keystrokes;
  for (const ui::KeyBinding& b : app.key_map().bindings()) {
    EXPECT_EQ(b.context, "VyTextInput");
    keystrokes.push_back(b.keystroke.to_string());
  }
  const std::vector<std::string> expected{"backspace",   "delete", "left",   "right",  "shift-left",
                                          "shift-right", "home",   "end",    "ctrl-a", "cmd-a",
                                          "ctrl-c",      "cmd-c",  "ctrl-v", "cmd-v",  "ctrl-x",
                                          "cmd-x",       "enter",  "up",     "down",   "escape"};
  EXPECT_EQ(keystrokes, expected);
}

// Each keystroke on a text and selection: the text, the selection and the events after it; every
// ctrl- keystroke also as its cmd- twin.
TEST_F(TextInputTest, KeyTable) {
  // The anchor may lie after the caret, which makes a backward selection, while the wanted start
  // and end are in text order. Thus "left" with anchor 5 and caret 1 collapses to 1..1.
  struct Case {
    const char* keystroke;
    std::string text;
    std::size_t anchor, caret;
    std::string want_text;
    std::size_t want_start, want_end;
    std::vector<Event> want_events;
  };
  const std::string s = "one two";
  // Backspace over 1..5 of "one two" removes "ne t" and leaves "owo". At either end of the text a
  // deletion changes nothing and reports nothing. The last three rows are keystrokes without a
  // binding, which must leave the text and selection as they were.
  const std::vector<Case> cases{
      {"backspace", s, 3, 3, "on two", 2, 2, {changed("on two")}},
      {"backspace", s, 1, 5, "owo", 1, 1, {changed("owo")}},
      {"backspace", s, 0, 0, s, 0, 0, {}},
      {"delete", s, 0, 0, "ne two", 0, 0, {changed("ne two")}},
      {"delete", s, 7, 7, s, 7, 7, {}},
      {"left", s, 3, 3, s, 2, 2, {}},
      {"left", s, 5, 1, s, 1, 1, {}},
      {"right", s, 1, 5, s, 5, 5, {}},
      {"shift-left", s, 3, 3, s, 2, 3, {}},
      {"shift-right", s, 3, 3, s, 3, 4, {}},
      {"home", s, 5, 5, s, 0, 0, {}},
      {"end", s, 1, 1, s, 7, 7, {}},
      {"ctrl-a", s, 2, 2, s, 0, 7, {}},
      {"enter", s, 1, 4, s, 1, 4, {submitted(s)}},
      {"enter", "", 0, 0, "", 0, 0, {submitted("")}},
      {"up", s, 1, 4, s, 1, 4, {Event{Event::NavigateUp{}}}},
      {"down", s, 1, 4, s, 1, 4, {Event{Event::NavigateDown{}}}},
      {"escape", s, 1, 4, s, 1, 4, {Event{Event::Dismissed{}}}},
      {"shift-up", s, 3, 3, s, 3, 3, {}},
      {"shift-home", s, 3, 3, s, 3, 3, {}},
      {"tab", s, 3, 3, s, 3, 3, {}},
  };
  open();
  focus();
  for (const Case& c : cases) {
    std::vector<std::string> keystrokes{c.keystroke};
    const std::string k = c.keystroke;
    // Dropping the five characters of "ctrl-" turns "ctrl-a" into "cmd-a", which then runs on the
    // same row with the same expectations.
    if (k.starts_with("ctrl-")) keystrokes.push_back("cmd-" + k.substr(5));
    for (const std::string& keystroke : keystrokes) {
      // Text and selection are set afresh for each keystroke, so rows don't depend on one another.
      // The render count is taken after this setup, so its frames are not charged to the key.
      set_text(c.text);
      select(c.anchor, c.caret);
      const std::uint64_t renders = w->render_count(input.id());
      w->key(keystroke);
      const TextEditingModel& m = in().model();
      const std::string name = keystroke + " on " + ::testing::PrintToString(c.text) + " " +
                               std::to_string(c.anchor) + ".." + std::to_string(c.caret);
      EXPECT_EQ(m.content(), c.want_text) << name;
      EXPECT_EQ(m.selected_range(), (ByteRange{c.want_start, c.want_end})) << name;
      EXPECT_EQ(events, c.want_events) << name << ": " << describe(events);
      // Submitting and the navigation events leave the view alone.
      if (!c.want_events.empty() && c.want_events.front().value.index() > 0) {
        // Index 0 is Changed, whose rows have to repaint. Rows that expect no event, such as a
        // moved caret, are not held to this check.
        EXPECT_EQ(w->render_count(input.id()), renders) << name;
      }
    }
  }
}

// The dialog's binding is added after the input's own, so being registered later must not let it
// win while the input is focused. The key has to produce Dismissed and stop there, with the root's
// action not run.
TEST_F(TextInputTest, EscapeGivesDismissedBesideAContextFreeEscapeBinding) {
  ASSERT_TRUE(app.register_action("test::CloseDialog"));
  ASSERT_TRUE(app.bind_keys({{"escape", "test::CloseDialog", ""}}));
  int closed = 0;
  open({}, "DejaVu Sans", [&closed](ui::Div& root) {
    root.on_action("test::CloseDialog", [&closed](ui::Window&, ui::App&) { ++closed; });
  });
  focus();
  EXPECT_TRUE(w->key("escape"));
  EXPECT_EQ(events, (std::vector<Event>{Event{Event::Dismissed{}}}));
  EXPECT_EQ(closed, 0);
  // Without focus the same keystroke reaches the root's action, and the input reports no second
  // Dismissed.
  w->window().blur();
  w->draw_if_needed();
  EXPECT_TRUE(w->key("escape"));
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(events.size(), 1u);
}

// set_text leaves the caret at the end of the new text, which is why the typed "s" gives "drafts".
TEST_F(TextInputTest, SetTextAndClearReportTheirChange) {
  open();
  focus();
  set_text("draft");
  EXPECT_EQ(events, (std::vector<Event>{changed("draft")}));
  w->type("s");
  EXPECT_EQ(in().content(), "drafts");
  events.clear();
  with_input([](TextInput& i, ui::Context<TextInput>& cx) { i.clear(cx); });
  // The second clear finds the text already empty and still reports Changed, so a listener can't
  // take the event as proof that the text differs.
  with_input([](TextInput& i, ui::Context<TextInput>& cx) { i.clear(cx); });
  EXPECT_EQ(events, (std::vector<Event>{changed(""), changed("")}));
  EXPECT_EQ(in().model().selected_range(), (ByteRange{0, 0}));
}

// Ranges are in bytes of the content. A new preedit replaces the marked one, so "ka" follows "k"
// at 0..2 and is not added after it, and every step reports its own Changed.
TEST_F(TextInputTest, InputMethodComposition) {
  open();
  focus();
  w->ime_preedit("k", 1);
  EXPECT_EQ(in().model().marked_range(), (ByteRange{0, 1}));
  w->ime_preedit("ka", 2);
  EXPECT_EQ(in().model().marked_range(), (ByteRange{0, 2}));
  w->ime_commit("か");
  EXPECT_EQ(in().content(), "か");
  EXPECT_FALSE(in().model().marked_range());
  EXPECT_EQ(events, (std::vector<Event>{changed("k"), changed("ka"), changed("か")}));
  w->ime_preedit("n", 1);
  // An empty preedit cancels the composition: the marked "n" goes, and the text committed before
  // stays.
  w->ime_preedit("", 0);
  EXPECT_FALSE(in().model().marked_range());
  EXPECT_EQ(in().content(), "か");

  // Backspace during a composition lands on the marked text.
  w->ime_preedit("ka", 1);
  ASSERT_EQ(in().content(), "かka");
  // Both marked letters go at once. A plain backspace takes one character and would have left a
  // letter of the composition behind.
  w->key("backspace");
  EXPECT_EQ(in().content(), "か");
}

// The caret is at the end of the text after set_text, so the rectangle is expected on the last
// display line, just past that line's shaped width.
TEST_F(TextInputTest, TheCandidateWindowSitsOnTheCaretsDisplayLine) {
  open(120.f);
  focus();
  set_text("alpha beta gamma delta epsilon");
  ASSERT_GE(in().last_layout().size(), 3u);
  const std::size_t lines = in().last_layout().size();
  const auto rect = w->ime_cursor_rectangle();
  ASSERT_TRUE(rect);
  const ui::Bounds b = text_bounds();
  // Display lines are equally tall, so the text's height divided by their number gives one row,
  // and line n starts n rows below the top.
  const float row = b.size.height / static_cast<float>(lines);
  EXPECT_NEAR(rect->top(), b.top() + row * static_cast<float>(lines - 1), 0.01);
  EXPECT_NEAR(rect->size.height, row, 0.01);
  const ui::ShapedLine& last = *in().last_layout().back();
  EXPECT_NEAR(rect->left(), b.left() + last.width(), 0.01);
}

// The sentinel shows whether a keystroke wrote to the clipboard. With nothing selected, copy and
// cut must leave it in place, keep the text and report no event.
TEST_F(TextInputTest, ClipboardRules) {
  open();
  focus();
  app.clipboard().write_text("SENTINEL");
  set_text("one two");
  events.clear();
  w->key("ctrl-c");
  w->key("cmd-x");
  EXPECT_EQ(app.clipboard().read_text(), "SENTINEL");
  EXPECT_EQ(in().content(), "one two");
  EXPECT_TRUE(events.empty());
  select(0, 3);
  w->key("ctrl-x");
  EXPECT_EQ(app.clipboard().read_text(), "one");
  EXPECT_EQ(in().content(), " two");
  EXPECT_EQ(events, (std::vector<Event>{changed(" two")}));
  // On pasting, a line feed becomes a space and a carriage return stays: "x\r\ny\r\n" goes in as
  // "x\r y\r ". The caret was left at 0 by the cut, so "end" is needed to paste after " two".
  app.clipboard().write_text("x\r\ny\r\n");
  w->key("end");
  w->key("ctrl-v");
  EXPECT_EQ(in().content(), " twox\r y\r ");
}

// Layout offsets and content offsets differ here: a mask character takes three bytes on display,
// whatever the length of the character it stands for. The caret, the composition and the mouse
// each have to convert between the two.
TEST_F(TextInputTest, AMaskedInputShowsMaskCharactersAndKeepsItsTextToItself) {
  open();
  with_input([](TextInput& i, ui::Context<TextInput>& cx) { i.set_masked(true, cx); });
  focus();
  app.clipboard().write_text("SENTINEL");
  w->type("abc");
  w->key("left");
  ASSERT_EQ(in().last_layout().size(), 1u);
  const ui::ShapedLine& line = *in().last_layout()[0];
  EXPECT_EQ(line.text(), "\u2022\u2022\u2022");
  const auto caret = carets();
  ASSERT_EQ(caret.size(), 1u);
  // After "left" the caret is at content offset 2, which is byte 6 of the shown line. Used
  // unconverted, 2 would fall inside the first mask character, and the next check rules that out
  // by asking for a place beyond byte 3.
  EXPECT_NEAR(caret[0].left(), text_bounds().left() + line.x_for_index(2 * 3), 0.01);
  EXPECT_GT(caret[0].left(), text_bounds().left() + line.x_for_index(1 * 3));

  // Submitted carries the real text, not the mask characters, and so does Changed.
  w->key("enter");
  EXPECT_EQ(events,
            (std::vector<Event>{changed("a"), changed("ab"), changed("abc"), submitted("abc")}));
  // With everything selected, copy and cut under both modifiers must leave the sentinel in the
  // clipboard. Cut must not delete either, or the text would be lost without a copy.
  w->key("ctrl-a");
  w->key("ctrl-c");
  w->key("cmd-c");
  w->key("ctrl-x");
  w->key("cmd-x");
  EXPECT_EQ(app.clipboard().read_text(), "SENTINEL");
  EXPECT_EQ(in().content(), "abc");

  // The input method is told the field is hidden and sensitive, and is not given its text.
  const auto hints = w->ime_hints();
  ASSERT_TRUE(hints);
  EXPECT_EQ(*hints, (ui::InputHints{.hidden = true, .sensitive = true, .no_prediction = true}));
  EXPECT_EQ(w->ime_surrounding_text(), "");

  // A composition is drawn as mask characters too.
  w->key("end");
  // The composed character has three bytes in the content but adds one mask character, which makes
  // four on display.
  w->ime_preedit("か", 1);
  EXPECT_EQ(in().content(), "abcか");
  EXPECT_EQ(in().last_layout()[0]->text(), "\u2022\u2022\u2022\u2022");

  // A press after the first mask character puts the caret after the first character.
  w->ime_commit("か");
  // Byte 3 of the shown line is the right edge of the first mask character, and the click there
  // must come back as content offset 1.
  const float x = text_bounds().left() + in().last_layout()[0]->x_for_index(3);
  w->click({x, text_bounds().top() + 4});
  EXPECT_EQ(in().model().selected_range(), (ByteRange{1, 1}));
}

// The counterpart of the masked input: default hints, and the surrounding text is handed over in
// full.
TEST_F(TextInputTest, AnUnmaskedInputTellsTheInputMethodNothingSpecial) {
  open();
  focus();
  set_text("query");
  EXPECT_EQ(w->ime_hints(), ui::InputHints{});
  EXPECT_EQ(w->ime_surrounding_text(), "query");
}

// Wrapping with real shaping, in a monospaced font of advance A: the 48 px minimum, a space that
// overflows kept at its line's end, a long word broken between clusters.
TEST_F(TextInputTest, WrappingTable) {
  // The input is made compact so that padding takes nothing from the widths in the table, which
  // are then the widths the text wraps at.
  open(400.f, "DejaVu Sans Mono");
  with_input([](TextInput& i, ui::Context<TextInput>& cx) { i.set_compact(true, cx); });
  focus();
  set_text("a");
  // In a monospaced font one letter gives the advance of the others, so the expected breaks can be
  // counted in characters without fixing the font's metrics here.
  const float a = in().last_layout()[0]->width();
  ASSERT_GT(a, 5);
  // Whole characters that fit in 48 px: an advance of 7.8 px gives 6. An advance above 5 px keeps
  // this at 9 or less, so the ten letters of the first case must break.
  const std::size_t per_48 = static_cast<std::size_t>(48 / a);
  struct Case {
    const char* name;
    std::string text;
    float width;
    std::vector<std::size_t> starts;
  };
  // Ten clusters of three bytes, a letter and a two-byte combining mark. Seven of them fill a line
  // of 7.5 advances, which puts the next start at byte 21.
  const std::string clusters = [] {
    std::string s;
    for (int i = 0; i < 10; ++i) s += "e\u0301";
    return s;
  }();
  // A width of 7.5 advances fits seven characters with half an advance to spare, so rounding can't
  // move a break. In "ab cdefghijkl" the long word starts its own line at 3, takes seven letters
  // and goes on at 10.
  const std::vector<Case> cases{
      {"narrower than 48 px wraps at 48", "abcdefghij", 20, {0, per_48}},
      {"a space that overflows stays at its line's end", "aaaaaaa bb", 7.5f * a, {0, 8}},
      {"a long word breaks between clusters", clusters, 7.5f * a, {0, 7 * 3}},
      {"a word after a space starts its own line", "ab cdefghijkl", 7.5f * a, {0, 3, 10}},
      {"fits", "short", 7.5f * a, {0}},
  };
  for (const Case& c : cases) {
    // Width and text change within one update, so the single draw that follows sees both. The root
    // needs its notify to render again with the new width.
    with_input([&](TextInput& i, ui::Context<TextInput>& cx) {
      root.update(app, [&](InputRoot& r, ui::Context<InputRoot>& rcx) {
        r.input_width = c.width;
        rcx.notify();
      });
      i.set_text(c.text, cx);
    });
    EXPECT_EQ(in().line_starts(), c.starts) << c.name;
    // 13 px text with a line height of 1.3 gives 16.9 px, and the height stays there for the cases
    // that wrap into several lines.
    EXPECT_NEAR(text_bounds().size.height, 13 * 1.3, 0.01) << c.name;  // one line reserved
  }
  // The narrow element's lines run past its right edge.
  with_input([&](TextInput& i, ui::Context<TextInput>& cx) {
    root.update(app, [](InputRoot& r, ui::Context<InputRoot>& rcx) {
      r.input_width = 20;
      rcx.notify();
    });
    i.set_text("abcdefghij", cx);
  });
  EXPECT_GT(in().last_layout()[0]->width(), text_bounds().size.width);
}

// Widths estimated from one shaping give the breaks of shaping every piece by itself, in a
// proportional font with kerning, with far fewer shapings.
TEST_F(TextInputTest, EstimatedWidthsGiveTheBreaksOfExactOnes) {
  // The reference for the breaks: it shapes a piece from its own bytes with no neighbours, so its
  // widths contain no kerning from outside the piece. It keeps a view, so the text must outlive
  // it.
  class ExactMeasure : public WrapMeasure {
   public:
    ExactMeasure(ui::TextSystem& ts, std::string_view text, const RowStyle& style)
        : ts_(ts), text_(text), style_(style) {}
    float width(std::size_t start, std::size_t end) override {
      ++measured;
      // One run has to cover the whole piece, so its length follows the piece and not the full
      // text.
      ui::TextRun run;
      run.len = end - start;
      run.font = style_.font;
      return ts_.shape_line(text_.substr(start, end - start), style_.font_size, {run})->width();
    }
    std::size_t measured = 0;

   private:
    ui::TextSystem& ts_;
    std::string_view text_;
    RowStyle style_;
  };
  const RowStyle style{ui::Font{"DejaVu Sans"}, 13, ui::black()};
  // Chosen for what can make an estimate differ from an exact width: kerning pairs, letter
  // sequences that may form ligatures, Cyrillic, clusters of several code points, and a tab.
  const std::vector<std::string> texts{
      "AVAVA WAVE To Ta Te LT AY fi fl ffi. The quick brown fox jumps over the lazy dog, "
      "again and again, until the line wraps several times over.",
      "Съешь же ещё этих мягких французских булок, да выпей чаю. Привет, мир!",
      "e\u0301e\u0301 \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F1EB\U0001F1F7 tab\there",
  };
  std::string long_text;
  while (long_text.size() < 2000) long_text += "lorem ipsum dolor sit amet AV To ";
  ui::TextSystem& ts = app.text_system();
  for (const std::string& text : texts) {
    // 30 px lies below the 48 px minimum and so covers the clamp as well. The other widths move
    // the breaks to different places in the same text.
    for (float width : {30.f, 60.f, 97.5f, 150.f, 233.f, 400.f}) {
      ExactMeasure exact(ts, text, style);
      ShapedWrapMeasure estimated(ts, text, style);
      EXPECT_EQ(wrap_line_starts(text, width, estimated), wrap_line_starts(text, width, exact))
          << text << " at " << width;
      EXPECT_LE(estimated.measured(), exact.measured);
    }
  }
  ExactMeasure exact(ts, long_text, style);
  ShapedWrapMeasure estimated(ts, long_text, style);
  const std::vector<std::size_t> starts = wrap_line_starts(long_text, 300, estimated);
  EXPECT_EQ(starts, wrap_line_starts(long_text, 300, exact));
  // The saving shows on a long text: the estimating measure must need less than a fifth of the
  // exact one's shapings.
  EXPECT_LT(estimated.measured() * 5, exact.measured);
  // Each display line is shaped once for its estimates, not the whole text per piece.
  EXPECT_EQ(estimated.stretches(), starts.size());
  // Right-to-left text is measured piece by piece.
  EXPECT_FALSE(shapes_without_context("שלום world"));
  EXPECT_TRUE(shapes_without_context("Привет, 世界 \U0001F600"));
}

// An edit wraps again only the lines it changes: after each of many random edits (words, spaces,
// a long word, clusters, at the start, middle and end), the lines are those of wrapping the whole
// text afresh, each shaped from its own text. The edits come as a new text (compared with the one
// painted) and as typed replacements (followed without comparing), one or two before a frame; the
// typed run ends by emptying the text (the placeholder shows) and typing into it again.
TEST_F(TextInputTest, AnEditGivesTheLinesOfAWholeWrap) {
  open(233.f);
  focus();
  const std::vector<std::string> pieces = {
      "lorem ", "ipsum", " ", "AVAVA ", "e\u0301", "supercalifragilisticexpialidociousword",
      "  ",     "To"};
  std::string text;
  for (int i = 0; i < 60; ++i) text += pieces[static_cast<std::size_t>(i) % pieces.size()];
  const RowStyle style{ui::Font{"DejaVu Sans"}, 13, ui::black()};
  // The reference wrap takes the displayed text, which is the placeholder while the content is
  // empty, so the same check serves the emptied input. A failed ASSERT returns from this lambda
  // only, and the test goes on.
  auto expect_whole_wrap = [&](const std::string& expected, const std::string& where) {
    ASSERT_EQ(in().content(), expected) << where;
    const std::string& shown = in().model().displayed_text();
    ShapedWrapMeasure fresh(app.text_system(), shown, style);
    const std::vector<std::size_t> starts =
        wrap_line_starts(shown, text_bounds().size.width, fresh);
    ASSERT_EQ(in().line_starts(), starts) << where;
    ASSERT_EQ(in().last_layout().size(), starts.size()) << where;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      // A line runs up to the next line's start, so the white space at a break belongs to the line
      // before it. The last line ends with the text.
      const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : shown.size();
      ASSERT_EQ(in().last_layout()[i]->text(), shown.substr(starts[i], end - starts[i]))
          << where << " line " << i;
    }
  };
  // Bytes [start, end) of `edited` become `piece`, typed when `typed`.
  auto edit = [&](std::string& edited, std::size_t start, std::size_t end, const std::string& piece,
                  bool typed) {
    if (typed) {
      // UTF-16 offsets are computed before `edited` changes, because the handler applies them to
      // the text as it was. The string is edited in step afterwards, so a second edit in the same
      // frame gets offsets that match the input's content.
      const ui::Utf16Range range{offset_to_utf16(edited, start), offset_to_utf16(edited, end)};
      w->window().input_handler()->replace_text_in_range(range, piece);
    }
    edited.replace(start, end - start, piece);
  };
  for (const bool typed : {false, true}) {
    set_text(text);
    // The fixed seed makes a failing round repeatable, and the message names the pass and the
    // round.
    std::mt19937 random(2024);
    for (int round = 0; round < 150; ++round) {
      std::string edited = in().content();
      // Typed rounds alternate between one and two edits before the draw. With two, the second
      // edit falls on text that has not been laid out since the first.
      const int edits = typed ? 1 + round % 2 : 1;
      for (int e = 0; e < edits; ++e) {
        // Any position from 0 to the length can come up. UTF-8 continuation bytes are skipped, so
        // an edit starts at a character, though it may still separate a letter from its combining
        // mark.
        std::size_t at = random() % (edited.size() + 1);
        while (at < edited.size() && (static_cast<unsigned char>(edited[at]) & 0xC0) == 0x80) ++at;
        // Half of the edits insert a piece, and an empty text takes an insertion in any case, as
        // there is nothing to remove.
        if (random() % 2 == 0 || edited.empty()) {
          edit(edited, at, at, pieces[random() % pieces.size()], typed);
        } else {
          // Removes 1 to 12 bytes, cut short at the text's end and then stretched to the next
          // character start. A position at the very end removes nothing.
          std::size_t end = std::min(edited.size(), at + 1 + random() % 12);
          while (end < edited.size() && (static_cast<unsigned char>(edited[end]) & 0xC0) == 0x80)
            ++end;
          edit(edited, at, end, "", typed);
        }
      }
      if (typed) {
        w->draw_if_needed();
      } else {
        set_text(edited);
      }
      expect_whole_wrap(edited, (typed ? "typed, round " : "set, round ") + std::to_string(round));
    }
    // Emptying the text and typing into the placeholder belongs to the typed pass, after its last
    // round.
    if (!typed) continue;
    std::string edited = in().content();
    edit(edited, 0, edited.size(), "", true);
    w->draw_if_needed();
    expect_whole_wrap("", "emptied");
    // The lines laid out for the placeholder must not be carried over into the text typed next.
    edit(edited, 0, 0, "lorem ipsum AVAVA supercalifragilisticexpialidociousword To", true);
    w->draw_if_needed();
    expect_whole_wrap(edited, "typed into the placeholder");
  }
}

// Offset 9 is inside "three", away from both ends, so going to 0 and 27 shows that the keys pass
// over display line breaks instead of stopping at them.
TEST_F(TextInputTest, HomeAndEndGoToTheEndsOfTheWholeWrappedText) {
  open(100.f);
  focus();
  set_text("one two three four five six");
  ASSERT_GE(in().last_layout().size(), 2u);
  select(9, 9);
  w->key("home");
  EXPECT_EQ(in().model().selected_range(), (ByteRange{0, 0}));
  w->key("end");
  EXPECT_EQ(in().model().selected_range(), (ByteRange{27, 27}));
  // A caret at a wrap point shows at the next display line's start.
  const std::size_t wrap = in().line_starts()[1];
  // An offset at a wrap point could be drawn at the end of one line or the start of the next. The
  // caret is expected at the left edge, one row of 16.9 px down.
  select(wrap, wrap);
  const auto caret = carets();
  ASSERT_EQ(caret.size(), 1u);
  EXPECT_NEAR(caret[0].left(), text_bounds().left(), 0.01);
  EXPECT_NEAR(caret[0].top(), text_bounds().top() + 13 * 1.3, 0.01);
}

TEST_F(TextInputTest, PlaceholderCaretAndFocus) {
  open(60.f);
  // The placeholder wraps like text; no caret while unfocused, and no typed text reaches it.
  EXPECT_GE(in().last_layout().size(), 2u);
  EXPECT_EQ(in().last_layout()[0]->text().substr(0, 6), "Search");
  EXPECT_TRUE(carets().empty());
  // The input has no focus yet, so this keystroke must not reach it.
  w->type("x");
  EXPECT_EQ(in().content(), "");
  // A press focuses it at offset 0, with the caret at the left edge.
  w->click({text_bounds().left() + 30, text_bounds().top() + 2});
  // The press lands 30 px into the placeholder's letters, yet the content is empty and 0 is its
  // one valid offset.
  EXPECT_TRUE(in().focus_handle().is_focused(w->window()));
  EXPECT_EQ(in().model().selected_range(), (ByteRange{0, 0}));
  ASSERT_EQ(carets().size(), 1u);
  EXPECT_NEAR(carets()[0].left(), text_bounds().left(), 0.01);
}

// The bounds are those of the text inside the padding: 8 px at the left and 4 px at the top, and
// equal to the holder's once compact. The holder is looked up again because the switch draws a new
// frame.
TEST_F(TextInputTest, ACompactInputHasNoPadding) {
  open(200.f);
  const ui::Bounds padded = text_bounds();
  const ui::Bounds holder = w->find_by_id("holder")->bounds;
  EXPECT_NEAR(padded.left() - holder.left(), 8, 0.01);
  EXPECT_NEAR(padded.top() - holder.top(), 4, 0.01);
  with_input([](TextInput& i, ui::Context<TextInput>& cx) { i.set_compact(true, cx); });
  EXPECT_EQ(text_bounds(), w->find_by_id("holder")->bounds);
}

// Selecting must end even when the button is released outside the text, or later moves without a
// button would go on changing the selection.
TEST_F(TextInputTest, ADragReleasedOutsideEndsTheSelection) {
  open();
  set_text("abcdefgh");
  events.clear();
  const ui::Bounds b = text_bounds();
  const ui::ShapedLine& line = *in().last_layout()[0];
  const float y = b.top() + b.size.height / 2;
  w->mouse_move({b.left() + line.x_for_index(1), y});
  w->mouse_down({b.left() + line.x_for_index(1), y});
  w->mouse_move({b.left() + line.x_for_index(5), y}, true);
  EXPECT_EQ(in().model().selected_range(), (ByteRange{1, 5}));
  // The pointer is now 60 px below the text with the button still held. Neither this move nor the
  // release there may alter the range 1..5.
  w->mouse_move({b.left() + 20, b.bottom() + 60}, true);
  w->mouse_up({b.left() + 20, b.bottom() + 60});
  EXPECT_FALSE(in().model().is_selecting());
  // A move over the text with no button held: were the drag still going, the selection would grow
  // to offset 7.
  w->mouse_move({b.left() + line.x_for_index(7), y});
  EXPECT_EQ(in().model().selected_range(), (ByteRange{1, 5}));
  EXPECT_TRUE(events.empty());  // moving the selection reports nothing
}

}  // namespace
}  // namespace vy::app
