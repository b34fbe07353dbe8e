// The editing model's operations: text, selection and reports of each, at the edges.

#include "app/components/text_editing/text_editing_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/components/text_editing/row_lengths.h"

namespace vy::app {
namespace {

using Reports = std::vector<EditReport>;
using Operation = std::function<EditEffects(TextEditingModel&)>;

// A model holding the text with the selection anchor..caret.
TextEditingModel model_with(std::string text, std::size_t anchor, std::size_t caret) {
  // The constructor's text is a placeholder and stays out of the content. The three calls must run
  // in this order: set_text puts the caret at the end, move_to then collapses the selection at the
  // anchor, and select_to moves only the other end. A caret below the anchor gives a reversed
  // selection: anchor 3 and caret 1 select {1, 3} with the caret at 1.
  TextEditingModel model("Type here");
  model.set_text(std::move(text));
  model.move_to(anchor);
  model.select_to(caret);
  return model;
}

// Anchor and caret are the same offset, so select_to extends by nothing and the selection stays
// empty at the caret.
TextEditingModel model_at(std::string text, std::size_t caret) {
  return model_with(std::move(text), caret, caret);
}

// Expected reports for an operation that only moves the caret. Tests compare whole lists, so order
// and repeats count: {0, 5} means a report of 0 followed by one of 5, and {0, 0} means the same
// offset reported twice.
Reports caret_reports(std::initializer_list<std::size_t> offsets) {
  Reports reports;
  for (std::size_t offset : offsets) reports.push_back(caret_moved(offset));
  return reports;
}

// Expected reports of a plain edit: the text change comes first, then the caret's byte offset in
// the new text. Backspace and Delete without a selection report one more caret move ahead of
// these, so their cases spell the list out.
Reports edit_reports(std::size_t caret) {
  return {text_changed(), caret_moved(caret)};
}

// The placeholder shows through displayed_text() while content() stays empty. An empty text still
// has one row, starting at 0, so code that looks up the caret's row always finds one.
TEST(TextEditingModel, StartsEmptyWithAPlainCaret) {
  TextEditingModel model("Search");
  EXPECT_EQ(model.content(), "");
  EXPECT_EQ(model.displayed_text(), "Search");
  EXPECT_EQ(model.selected_range(), (ByteRange{0, 0}));
  EXPECT_FALSE(model.selection_reversed());
  EXPECT_FALSE(model.marked_range());
  EXPECT_FALSE(model.is_selecting());
  EXPECT_EQ(model.line_starts(), std::vector<std::size_t>{0});
}

// Starts from a reversed selection, anchor 2 and caret 1, because only a flag that is already set
// can show that set_text leaves it alone. The new caret offset, 11, is the byte length of
// "hello\nworld".
TEST(TextEditingModel, SetTextPutsTheCaretAtTheEndAndReportsNothing) {
  TextEditingModel model = model_with("abc", 2, 1);
  ASSERT_TRUE(model.selection_reversed());
  const EditEffects effects = model.set_text("hello\nworld");
  EXPECT_TRUE(effects.reports.empty());
  EXPECT_TRUE(effects.redraw);
  EXPECT_EQ(model.selected_range(), (ByteRange{11, 11}));
  EXPECT_TRUE(model.selection_reversed());  // left as it was
  EXPECT_EQ(model.displayed_text(), "hello\nworld");
  // Holding this pointer across the edit is the point of the check: the model must then write to a
  // text of its own, or the holder would see the "!" appear in what it was given.
  const auto before = model.shared_content();
  model.replace_text_in_range(std::nullopt, "!");
  EXPECT_EQ(*before, "hello\nworld");  // an edit replaces the shared text, never changes it
  EXPECT_EQ(model.content(), "hello\nworld!");
}

// Replacing part of the text must leave the model in the state that setting the whole new text
// would give. Each case therefore runs the edit on a model that has already counted its rows and
// compares it, row by row, with a fresh model given the expected text.
TEST(TextEditingModel, SetTextChangingKeepsWhatItKnowsOfTheRowsInStepWithTheText) {
  // Rows of different widths, some with wide characters; each case replaces bytes [start, end).
  const std::string text = "alpha\nbé\n\ngamma gamma\nδέλτα\n";
  // The replaced range is in bytes of the original text, end excluded, and start equal to end is a
  // plain insertion.
  struct Case {
    const char* name;
    std::size_t start, end;
    std::string replacement;
  };
  // Byte positions in the text: the first line feed is at 5, "bé" is 6 to 9 because é takes two
  // bytes, the empty row is at 10, and "gamma gamma" is 11 to 22. Replacing 5 to 6 with nothing
  // therefore joins the first two rows, and 11 to 22 is exactly the widest row.
  const std::vector<Case> cases = {
      {"a line appended", text.size(), text.size(), "the widest line of them all\n"},
      {"a row made wider", 6, 9, "béééééééééééééé"},
      {"the widest row made narrow", 11, 22, "g"},
      {"rows joined", 5, 6, ""},
      {"a row split", 2, 2, "\n"},
      {"all of it", 0, text.size(), "x\ny\n"},
  };
  // Each case runs twice, without and with a second holder of the content, since the edit has to
  // give the same rows whether or not it may change the text in place.
  for (const bool shared : {false, true})
    for (const Case& c : cases) {
      TextEditingModel model;
      model.set_text(text);
      (void)model.widest_row();  // the rows are counted and kept from here on
      // An edit in place, or one beside a snapshot that shares the content.
      std::shared_ptr<const GapText> snapshot;
      if (shared) snapshot = model.shared_content();
      const EditEffects effects = model.set_text_changing(c.start, c.end, c.replacement);
      std::string expected = text;
      expected.replace(c.start, c.end - c.start, c.replacement);
      // The reference: its rows are worked out from the finished text alone, with no earlier count
      // to carry over.
      TextEditingModel fresh;
      fresh.set_text(expected);
      EXPECT_EQ(model.content(), expected) << c.name;
      if (snapshot) {
        EXPECT_EQ(*snapshot, text) << c.name << ": a shared snapshot keeps its bytes";
      }
      EXPECT_TRUE(effects.reports.empty()) << c.name;
      // The caret goes to the end of the new text wherever the change was, as it does after
      // set_text, and no report tells of it.
      EXPECT_EQ(model.selected_range(), (ByteRange{expected.size(), expected.size()})) << c.name;
      const LineStarts starts = model.line_starts(), fresh_starts = fresh.line_starts();
      ASSERT_EQ(starts.size(), fresh_starts.size()) << c.name;
      // One buffer for each model, because the two row texts are compared in a single expression
      // and must both stay readable until it ends.
      std::string scratch, fresh_scratch;
      for (std::size_t row = 0; row < starts.size(); ++row) {
        EXPECT_EQ(starts[row], fresh_starts[row]) << c.name << ", row " << row;
        EXPECT_EQ(model.row_text(row, scratch), fresh.row_text(row, fresh_scratch)) << c.name;
      }
      // Compares the lengths of the widest rows, not their indexes: with a tie either row is a
      // right answer. After "all of it" the rows "x" and "y" both have one character.
      EXPECT_EQ(characters_in(model.row_text(model.widest_row(), scratch)),
                characters_in(fresh.row_text(fresh.widest_row(), fresh_scratch)))
          << c.name;
    }
}

// One move from a given selection. The expected selection is ordered, start before end, so the
// reversed flag is what tells at which end the caret is.
struct MoveCase {
  const char* name;
  std::string text;
  std::size_t anchor, caret;
  Operation operation;
  ByteRange selection;
  bool reversed;
  Reports reports;
};

TEST(TextEditingModel, Moves) {
  // Wraps a member function without arguments as an Operation, so a table can name it directly.
  // Operations that take arguments are written as lambdas instead.
  const auto op = [](EditEffects (TextEditingModel::*f)()) {
    return Operation([f](TextEditingModel& m) { return (m.*f)(); });
  };
  using M = TextEditingModel;
  // Columns of vertical moves are counted in bytes from the row's start. In "ab\ncdef" the rows
  // start at 0 and 3, so 6 is column 3; the row above has two bytes and the caret stops at 2. Down
  // from 2 gives 3 + 2 = 5. In "abcd\n€€" column 2 would be 7, inside the character at 5 to 8, so
  // the caret takes 5. Collapsing a reversed selection leaves its flag set, which is why two empty
  // selections here expect true.
  const std::vector<MoveCase> cases{
      {"empty: left", "", 0, 0, op(&M::move_left), {0, 0}, false, caret_reports({0})},
      {"empty: right", "", 0, 0, op(&M::move_right), {0, 0}, false, caret_reports({0})},
      {"empty: up", "", 0, 0, op(&M::move_up), {0, 0}, false, caret_reports({0})},
      {"empty: down", "", 0, 0, op(&M::move_down), {0, 0}, false, caret_reports({0})},
      {"empty: home", "", 0, 0, op(&M::move_to_line_start), {0, 0}, false, caret_reports({0})},
      {"empty: end", "", 0, 0, op(&M::move_to_line_end), {0, 0}, false, caret_reports({0})},
      {"empty: select all reports 0 twice",
       "",
       0,
       0,
       op(&M::select_all),
       {0, 0},
       false,
       caret_reports({0, 0})},
      {"select all", "ab\ncd", 1, 1, op(&M::select_all), {0, 5}, false, caret_reports({0, 5})},
      {"left at 0 reports 0 again",
       "ab",
       0,
       0,
       op(&M::move_left),
       {0, 0},
       false,
       caret_reports({0})},
      {"right at the end reports the end again",
       "ab",
       2,
       2,
       op(&M::move_right),
       {2, 2},
       false,
       caret_reports({2})},
      {"left collapses to the start",
       "abcd",
       1,
       3,
       op(&M::move_left),
       {1, 1},
       false,
       caret_reports({1})},
      {"left collapses a reversed selection to its start",
       "abcd",
       3,
       1,
       op(&M::move_left),
       {1, 1},
       true,
       caret_reports({1})},
      {"right collapses to the end",
       "abcd",
       3,
       1,
       op(&M::move_right),
       {3, 3},
       true,
       caret_reports({3})},
      {"up from 6 gives 2", "ab\ncdef", 6, 6, op(&M::move_up), {2, 2}, false, caret_reports({2})},
      {"down from 2 gives 5",
       "ab\ncdef",
       2,
       2,
       op(&M::move_down),
       {5, 5},
       false,
       caret_reports({5})},
      {"up on the first row goes to 0",
       "abc\nd",
       2,
       2,
       op(&M::move_up),
       {0, 0},
       false,
       caret_reports({0})},
      {"down on the last row goes to the end",
       "a\nbcd",
       3,
       3,
       op(&M::move_down),
       {5, 5},
       false,
       caret_reports({5})},
      {"select up on the first row extends to 0",
       "abc\nd",
       2,
       2,
       op(&M::select_up),
       {0, 2},
       true,
       caret_reports({0})},
      {"select down on the last row extends to the end",
       "a\nbcd",
       3,
       3,
       op(&M::select_down),
       {3, 5},
       false,
       caret_reports({5})},
      {"down reaches a trailing newline's empty line",
       "ab\n",
       1,
       1,
       op(&M::move_down),
       {3, 3},
       false,
       caret_reports({3})},
      {"end on the empty last line stays at the length",
       "ab\n",
       3,
       3,
       op(&M::move_to_line_end),
       {3, 3},
       false,
       caret_reports({3})},
      {"home and end of a middle row",
       "ab\ncde\nf",
       4,
       4,
       op(&M::move_to_line_end),
       {6, 6},
       false,
       caret_reports({6})},
      {"home of a middle row",
       "ab\ncde\nf",
       5,
       5,
       op(&M::move_to_line_start),
       {3, 3},
       false,
       caret_reports({3})},
      // Column 3 of the row above falls inside its second é: the caret takes that é's start.
      {"a vertical move into a character lands on its start",
       "\u00E9\u00E9x\nabcd",
       9,
       9,
       op(&M::move_up),
       {2, 2},
       false,
       caret_reports({2})},
      {"down into a 3-byte character lands on its start",
       "abcd\n\u20AC\u20AC",
       2,
       2,
       op(&M::move_down),
       {5, 5},
       false,
       caret_reports({5})},
      {"right over an emoji moves 4 bytes",
       "a\U0001F600b",
       1,
       1,
       op(&M::move_right),
       {5, 5},
       false,
       caret_reports({5})},
      {"right over a ZWJ sequence",
       "\U0001F468\u200D\U0001F469\u200D\U0001F467!",
       0,
       0,
       op(&M::move_right),
       {18, 18},
       false,
       caret_reports({18})},
      {"left over a flag",
       "x\U0001F1EB\U0001F1F7",
       9,
       9,
       op(&M::move_left),
       {1, 1},
       false,
       caret_reports({1})},
      {"select left extends by a cluster",
       "ae\u0301",
       4,
       4,
       op(&M::select_left),
       {1, 4},
       true,
       caret_reports({1})},
      {"select right extends by a cluster",
       "ab",
       0,
       0,
       op(&M::select_right),
       {0, 1},
       false,
       caret_reports({1})},
  };
  // The redraw and content checks apply to the whole table: a move that cannot go further, such as
  // left at 0, still asks for a redraw and reports its offset again, and no move changes the text.
  for (const MoveCase& c : cases) {
    TextEditingModel model = model_with(c.text, c.anchor, c.caret);
    const EditEffects effects = c.operation(model);
    EXPECT_EQ(model.selected_range(), c.selection) << c.name;
    EXPECT_EQ(model.selection_reversed(), c.reversed) << c.name;
    EXPECT_EQ(effects.reports, c.reports) << c.name;
    EXPECT_TRUE(effects.redraw) << c.name;
    EXPECT_EQ(model.content(), c.text) << c.name;
  }
}

TEST(TextEditingModel, VerticalMovesDoNotRememberTheColumn) {
  // The rows start at 0, 7 and 10. Offset 5 is column 5, and the two-byte second row cuts it to 7
  // + 2 = 9. The next move takes its column from that caret, so it lands on 10 + 2 = 12.
  TextEditingModel model = model_at("abcdef\nab\nabcdef", 5);
  model.move_down();
  EXPECT_EQ(model.caret(), 9u);  // the short line's end
  model.move_down();
  EXPECT_EQ(model.caret(), 12u);  // column 2, not 5
}

// "line one" CR LF "ab" CR LF "line three" CR LF: the CRs at 8, 12 and 24, the rows start at 0,
// 10, 14 and 26.
TEST(TextEditingModel, OnACrLfLineEveryMoveToTheLineEndStopsBeforeTheCr) {
  const std::string text = "line one\r\nab\r\nline three\r\n";
  // The text after typing "Z" shows what the offset alone does not: a caret between CR and LF
  // would put the letter inside the pair and break it.
  struct Case {
    const char* name;
    std::size_t anchor, caret;
    Operation operation;
    ByteRange selection;
    std::string typed;  // the text once "Z" is typed
  };
  const auto op = [](EditEffects (TextEditingModel::*f)()) {
    return Operation([f](TextEditingModel& m) { return (m.*f)(); });
  };
  using M = TextEditingModel;
  // Offset 7 is column 7 of the first row, and 21 is column 7 of the third, which starts at 14.
  // The middle row's text ends at 12, so both stop there, before its CR. Offsets 9, 13 and 25 are
  // line feeds; a click, a drag, a move or an extension to one of them steps back to the CR before
  // it, at 8, 12 or 24.
  const std::vector<Case> cases{
      {"end", 0, 0, op(&M::move_to_line_end), {8, 8}, "line oneZ\r\nab\r\nline three\r\n"},
      {"end of a middle row",
       11,
       11,
       op(&M::move_to_line_end),
       {12, 12},
       "line one\r\nabZ\r\nline three\r\n"},
      {"down keeping a column past the short row's end",
       7,
       7,
       op(&M::move_down),
       {12, 12},
       "line one\r\nabZ\r\nline three\r\n"},
      {"up keeping a column past the short row's end",
       21,
       21,
       op(&M::move_up),
       {12, 12},
       "line one\r\nabZ\r\nline three\r\n"},
      {"shift-down to a row's end", 2, 2, op(&M::select_down), {2, 12}, "liZ\r\nline three\r\n"},
      {"shift-up to a row's end", 23, 23, op(&M::select_up), {12, 23}, "line one\r\nabZe\r\n"},
      {"a click past the text (hit-testing gave the LF)",
       0,
       0,
       [](M& m) { return m.on_mouse_down(9, false); },
       {8, 8},
       "line oneZ\r\nab\r\nline three\r\n"},
      {"a drag to past the text",
       10,
       10,
       [](M& m) {
         // The press has to come first: it sets the anchor at 10 and starts the selecting state,
         // without which a mouse move does nothing.
         m.on_mouse_down(10, false);
         return m.on_mouse_move(13);
       },
       {10, 12},
       "line one\r\nZ\r\nline three\r\n"},
      {"a caret placed between CR and LF",
       0,
       0,
       [](M& m) { return m.move_to(25); },
       {24, 24},
       "line one\r\nab\r\nline threeZ\r\n"},
      {"a selection extended between CR and LF",
       14,
       14,
       [](M& m) { return m.select_to(25); },
       {14, 24},
       "line one\r\nab\r\nZ\r\n"},
  };
  // Only the last report is checked, against the model's own caret, so the reported offset must be
  // the corrected one and not the offset asked for. Typing then replaces the selection, if there
  // is one.
  for (const Case& c : cases) {
    TextEditingModel model = model_with(text, c.anchor, c.caret);
    const EditEffects effects = c.operation(model);
    EXPECT_EQ(model.selected_range(), c.selection) << c.name;
    ASSERT_FALSE(effects.reports.empty()) << c.name;
    EXPECT_EQ(effects.reports.back(), caret_moved(model.caret())) << c.name;
    model.replace_text_in_range(std::nullopt, "Z");
    EXPECT_EQ(model.content(), c.typed) << c.name;
  }
  // Right and Left step over a pair whole; Backspace and Delete remove it whole.
  TextEditingModel model = model_at(text, 8);
  // The caret is before the CR at 8. One step right passes CR and LF together to 10 and one step
  // left returns to 8, so Delete then removes bytes 8 and 9 and joins the first two rows.
  model.move_right();
  EXPECT_EQ(model.caret(), 10u);
  model.move_left();
  EXPECT_EQ(model.caret(), 8u);
  model.delete_forward();
  EXPECT_EQ(model.content(), "line oneab\r\nline three\r\n");
  // A fresh model with the caret after the pair, at the start of the second row: Backspace has to
  // remove the same two bytes that Delete removed from the other side.
  model = model_at(text, 10);
  model.backspace();
  EXPECT_EQ(model.content(), "line oneab\r\nline three\r\n");
}

// Edits that bring a CR and an LF together around the caret: it goes before the CR, so the next
// typed letter keeps the pair whole.
TEST(TextEditingModel, AnEditThatJoinsACrAndAnLfLeavesTheCaretBeforeThem) {
  using M = TextEditingModel;
  // Here the pair comes into being through the edit itself, so the caret has to be corrected after
  // the text has changed, against the new neighbours. The starting offsets lie outside any pair.
  struct Case {
    const char* name;
    std::string text;
    std::size_t anchor, caret;
    Operation operation;
    std::string result;
    std::size_t caret_after;
    std::string typed;  // the text once "Y" is typed
  };
  // Pasting "x\r" at 2 in "ab\ncd" ends at 4, between the new CR at 3 and the old LF, so the caret
  // goes back to 3. Removing the Z at 3 from "ab\rZ\ncd" leaves the caret between CR and LF, and
  // it goes to 2. An LF inserted after a CR needs no correction: the insertion ends at 4, already
  // past the pair.
  const std::vector<Case> cases{
      {"paste ending in CR before an LF", "ab\ncd", 2, 2, [](M& m) { return m.paste("x\r"); },
       "abx\r\ncd", 3, "abxY\r\ncd"},
      {"a typed CR before an LF", "ab\ncd", 2, 2,
       [](M& m) { return m.replace_text_in_range(std::nullopt, "\r"); }, "ab\r\ncd", 2,
       "abY\r\ncd"},
      {"backspace between a CR and an LF", "ab\rZ\ncd", 4, 4, [](M& m) { return m.backspace(); },
       "ab\r\ncd", 2, "abY\r\ncd"},
      {"delete between a CR and an LF", "ab\rZ\ncd", 3, 3, [](M& m) { return m.delete_forward(); },
       "ab\r\ncd", 2, "abY\r\ncd"},
      {"cut between a CR and an LF", "ab\rXX\ncd", 3, 5, [](M& m) { return m.cut(); }, "ab\r\ncd",
       2, "abY\r\ncd"},
      {"paste over a selection up to an LF", "ab\rXX\ncd", 1, 5,
       [](M& m) { return m.paste("x\r"); }, "ax\r\ncd", 2, "axY\r\ncd"},
      {"an LF pasted after a CR: the caret is after the pair", "ab\rcd", 3, 3,
       [](M& m) { return m.paste("\n"); }, "ab\r\ncd", 4, "ab\r\nYcd"},
      {"a newline after a CR: the caret is after the pair", "ab\rcd", 3, 3,
       [](M& m) { return m.insert_newline(); }, "ab\r\ncd", 4, "ab\r\nYcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextEditingModel model = model_with(c.text, c.anchor, c.caret);
    // As some operations report a caret move before the edit, only the last report is compared; it
    // must carry the corrected offset, because a listener takes its final caret position from it.
    const EditEffects effects = c.operation(model);
    EXPECT_EQ(model.content(), c.result);
    EXPECT_EQ(model.selected_range(), (ByteRange{c.caret_after, c.caret_after}));
    ASSERT_FALSE(effects.reports.empty());
    EXPECT_EQ(effects.reports.back(), caret_moved(c.caret_after));
    model.replace_text_in_range(std::nullopt, "Y");
    EXPECT_EQ(model.content(), c.typed);
  }
}

TEST(TextEditingModel, ExtendingBackwardsAcrossTheAnchorSwapsTheEnds) {
  TextEditingModel model = model_at("abcdef", 2);
  model.select_to(4);
  EXPECT_EQ(model.selected_range(), (ByteRange{2, 4}));
  EXPECT_FALSE(model.selection_reversed());
  // The anchor stays at 2 through all three extensions. Going to 1 puts the caret before it, so
  // the ordered range is {1, 2} and the flag turns on; going to 5 crosses back, which gives {2, 5}
  // and turns it off.
  const EditEffects effects = model.select_to(1);
  EXPECT_EQ(model.selected_range(), (ByteRange{1, 2}));
  EXPECT_TRUE(model.selection_reversed());
  EXPECT_EQ(effects.reports, caret_reports({1}));
  model.select_to(5);
  EXPECT_EQ(model.selected_range(), (ByteRange{2, 5}));
  EXPECT_FALSE(model.selection_reversed());
}

// One edit from a given selection. The expected selection is in bytes of the resulting text, and
// an empty list of reports stands for an operation that did nothing.
struct EditCase {
  const char* name;
  std::string text;
  std::size_t anchor, caret;
  Operation operation;
  std::string result;
  ByteRange selection;
  Reports reports;
};

TEST(TextEditingModel, Edits) {
  using M = TextEditingModel;
  const auto op = [](EditEffects (TextEditingModel::*f)()) {
    return Operation([f](TextEditingModel& m) { return (m.*f)(); });
  };
  const Reports nothing;
  // Without a selection, Backspace and Delete first select the neighbouring cluster and then
  // delete it, hence three reports. Delete at 2 in "ab\r\nc" moves the caret to 4, over the whole
  // CR LF, then reports the change and the caret back at 2. With a selection the first step drops
  // out and the usual two reports remain.
  const std::vector<EditCase> cases{
      {"backspace at 0 reports nothing", "ab", 0, 0, op(&M::backspace), "ab", {0, 0}, nothing},
      {"delete at the end reports nothing",
       "ab",
       2,
       2,
       op(&M::delete_forward),
       "ab",
       {2, 2},
       nothing},
      {"backspace removes a letter with its U+0301",
       "xe\u0301",
       4,
       4,
       op(&M::backspace),
       "x",
       {1, 1},
       Reports{caret_moved(1), text_changed(), caret_moved(1)}},
      {"backspace removes a whole ZWJ sequence",
       "a\U0001F468\u200D\U0001F469\u200D\U0001F467",
       19,
       19,
       op(&M::backspace),
       "a",
       {1, 1},
       Reports{caret_moved(1), text_changed(), caret_moved(1)}},
      {"backspace removes a whole flag",
       "\U0001F1EB\U0001F1F7b",
       8,
       8,
       op(&M::backspace),
       "b",
       {0, 0},
       Reports{caret_moved(0), text_changed(), caret_moved(0)}},
      {"delete removes the next cluster",
       "ab\r\nc",
       2,
       2,
       op(&M::delete_forward),
       "abc",
       {2, 2},
       Reports{caret_moved(4), text_changed(), caret_moved(2)}},
      {"backspace with a selection deletes it",
       "abcd",
       1,
       3,
       op(&M::backspace),
       "ad",
       {1, 1},
       edit_reports(1)},
      {"delete with a selection deletes it",
       "abcd",
       3,
       1,
       op(&M::delete_forward),
       "ad",
       {1, 1},
       edit_reports(1)},
      {"newline replaces the selection",
       "abcd",
       1,
       3,
       op(&M::insert_newline),
       "a\nd",
       {2, 2},
       edit_reports(2)},
      {"cut deletes the selection", "abcd", 1, 3, op(&M::cut), "ad", {1, 1}, edit_reports(1)},
      {"cut with an empty selection does nothing",
       "abcd",
       1,
       1,
       op(&M::cut),
       "abcd",
       {1, 1},
       nothing},
      {"paste inserts CR LF unchanged",
       "ab",
       1,
       1,
       [](M& m) { return m.paste("x\r\ny\r\n"); },
       "ax\r\ny\r\nb",
       {7, 7},
       edit_reports(7)},
      {"paste without text does nothing",
       "ab",
       0,
       2,
       [](M& m) { return m.paste(std::nullopt); },
       "ab",
       {0, 2},
       nothing},
      {"paste of an empty text does nothing",
       "ab",
       0,
       2,
       [](M& m) { return m.paste(""); },
       "ab",
       {0, 2},
       nothing},
      {"typing replaces the selection",
       "abcd",
       1,
       3,
       [](M& m) { return m.replace_text_in_range(std::nullopt, "\u00E9"); },
       "a\u00E9d",
       {3, 3},
       edit_reports(3)},
      {"replacing a UTF-16 range",
       "a\U0001F600b",
       0,
       0,
       [](M& m) {
         // The range counts UTF-16 units, while selections count bytes. The emoji is units 1 to 3
         // but bytes 1 to 5, so all four bytes give way to "-" and the caret is at 2.
         return m.replace_text_in_range(ui::Utf16Range{1, 3}, "-");
       },
       "a-b",
       {2, 2},
       edit_reports(2)},
      {"a range past the end is clamped",
       "ab",
       0,
       0,
       [](M& m) {
         // The end, 40, is cut to the text's length, 2, so only the "b" is replaced.
         return m.replace_text_in_range(ui::Utf16Range{1, 40}, "!");
       },
       "a!",
       {2, 2},
       edit_reports(2)},
  };
  // Three rules hold for the whole table: a redraw is asked for exactly when something is
  // reported, changed_text() agrees with a comparison of the texts before and after, and none of
  // these edits leaves a marked range.
  for (const EditCase& c : cases) {
    TextEditingModel model = model_with(c.text, c.anchor, c.caret);
    const EditEffects effects = c.operation(model);
    EXPECT_EQ(model.content(), c.result) << c.name;
    EXPECT_EQ(model.selected_range(), c.selection) << c.name;
    EXPECT_EQ(effects.reports, c.reports) << c.name;
    EXPECT_EQ(effects.redraw, !c.reports.empty()) << c.name;
    EXPECT_EQ(effects.changed_text(), c.text != c.result) << c.name;
    EXPECT_FALSE(model.marked_range()) << c.name;
  }
}

TEST(TextEditingModel, CopyAndCutGiveTheSelectedTextForTheClipboard) {
  // The é takes bytes 1 and 2, so the reversed selection from 4 to 1 covers "él". Copying twice
  // before the cut shows that copy leaves both the text and the selection as they were.
  TextEditingModel model = model_with("h\u00E9llo", 4, 1);
  EXPECT_EQ(model.copy().clipboard_text, "\u00E9l");
  EXPECT_TRUE(model.copy().reports.empty());
  EXPECT_EQ(model.content(), "h\u00E9llo");
  EXPECT_EQ(model.cut().clipboard_text, "\u00E9l");
  EXPECT_EQ(model.content(), "hlo");

  // With nothing selected the clipboard text is unset and not an empty string, so a caller can
  // tell that there is nothing to put on the clipboard.
  TextEditingModel caret_only = model_at("abc", 1);
  EXPECT_FALSE(caret_only.copy().clipboard_text);
  EXPECT_FALSE(caret_only.cut().clipboard_text);
}

TEST(TextEditingModel, AComposition) {
  TextEditingModel model = model_at("ab", 1);
  // With no range given and nothing marked yet, the text goes in at the selection and becomes the
  // marked range. Without a selection from the input method the caret goes to the end of the new
  // text, here 2.
  EditEffects effects = model.replace_and_mark_text_in_range(std::nullopt, "k", std::nullopt);
  EXPECT_EQ(model.content(), "akb");
  EXPECT_EQ(model.marked_range(), (ByteRange{1, 2}));
  EXPECT_EQ(model.marked_text_range(), (ui::Utf16Range{1, 2}));
  EXPECT_EQ(effects.reports, edit_reports(2));

  // The next step of the composition replaces the marked text, not the selection.
  effects = model.replace_and_mark_text_in_range(std::nullopt, "ka", std::nullopt);
  EXPECT_EQ(model.content(), "akab");
  EXPECT_EQ(model.marked_range(), (ByteRange{1, 3}));
  EXPECT_EQ(effects.reports, edit_reports(3));

  // A commit without a range also replaces the marked text, bytes 1 to 3, and then drops the mark.
  // The new letter takes three bytes but one UTF-16 unit, so the caret is byte 4 and unit 2.
  effects = model.replace_text_in_range(std::nullopt, "\u304B");  // commit か
  EXPECT_EQ(model.content(), "a\u304Bb");
  EXPECT_FALSE(model.marked_range());
  EXPECT_EQ(model.selected_range(), (ByteRange{4, 4}));
  EXPECT_EQ(effects.reports, edit_reports(4));
  EXPECT_EQ(model.selected_text_range().range, (ui::Utf16Range{2, 2}));
}

TEST(TextEditingModel, AnEmptyCompositionClearsTheMark) {
  TextEditingModel model = model_at("ab", 1);
  model.replace_and_mark_text_in_range(std::nullopt, "k", std::nullopt);
  // An empty text removes the marked "k" and leaves no mark at all, where an empty range {1, 1}
  // would make the next replacement look like part of a composition.
  const EditEffects effects = model.replace_and_mark_text_in_range(std::nullopt, "", std::nullopt);
  EXPECT_EQ(model.content(), "ab");
  EXPECT_FALSE(model.marked_range());
  EXPECT_FALSE(model.marked_text_range());
  EXPECT_EQ(effects.reports, edit_reports(1));
}

TEST(TextEditingModel, BackspaceDuringACompositionLandsOnTheMarkedText) {
  TextEditingModel model = model_at("xy", 1);
  model.replace_and_mark_text_in_range(std::nullopt, "ka", std::nullopt);
  ASSERT_EQ(model.selected_range(), (ByteRange{3, 3}));
  // Backspace selects the cluster before the caret, 2 to 3, and reports 2. The deletion that
  // follows names no range, so it falls on the marked text, 1 to 3, and takes out all of "ka",
  // leaving the caret at 1.
  const EditEffects effects = model.backspace();
  EXPECT_EQ(model.content(), "xy");
  EXPECT_FALSE(model.marked_range());
  EXPECT_EQ(effects.reports, (Reports{caret_moved(2), text_changed(), caret_moved(1)}));
}

TEST(TextEditingModel, TheInputMethodsSelectionCountsFromTheNewText) {
  TextEditingModel model = model_at("ab", 1);
  // "\U0001F600x" with its units 2..3 selected: the x.
  const EditEffects effects =
      model.replace_and_mark_text_in_range(std::nullopt, "\U0001F600x", ui::Utf16Range{2, 3});
  // The emoji takes two units and four bytes, so units 2 to 3 of the new text are its bytes 4 to
  // 5. The text was inserted at byte 1, which makes the selection {5, 6} and the five marked bytes
  // {1, 6}.
  EXPECT_EQ(model.content(), "a\U0001F600xb");
  EXPECT_EQ(model.marked_range(), (ByteRange{1, 6}));
  EXPECT_EQ(model.selected_range(), (ByteRange{5, 6}));
  EXPECT_EQ(effects.reports, edit_reports(6));
  model.unmark_text();
  EXPECT_FALSE(model.marked_range());
  EXPECT_EQ(model.content(), "a\U0001F600xb");
}

TEST(TextEditingModel, TextForARangeReportsTheAdjustedRange) {
  const TextEditingModel model = model_at("a\U0001F600b", 0);
  // Units in this text: "a" is 0, the emoji is 1 and 2, "b" is 3, and the end is 4. An end of the
  // range that falls inside the pair moves forward past it, so {0, 2} becomes {0, 3} and returns
  // the whole emoji. A range beyond the text gives an empty string, and the adjusted range may be
  // left out with a null pointer.
  ui::Utf16Range adjusted;
  EXPECT_EQ(model.text_for_range({2, 4}, &adjusted), "b");  // starts inside the pair: after it
  EXPECT_EQ(adjusted, (ui::Utf16Range{3, 4}));
  EXPECT_EQ(model.text_for_range({0, 2}, &adjusted), "a\U0001F600");
  EXPECT_EQ(adjusted, (ui::Utf16Range{0, 3}));
  EXPECT_EQ(model.text_for_range({4, 1}, &adjusted), "\U0001F600b");  // ends swapped
  EXPECT_EQ(adjusted, (ui::Utf16Range{1, 4}));
  EXPECT_EQ(model.text_for_range({9, 12}, nullptr), "");
}

TEST(TextEditingModel, MouseSelection) {
  TextEditingModel model = model_at("abcdef", 0);
  EXPECT_TRUE(model.on_mouse_move(3).reports.empty());  // not selecting
  // A press without shift puts the anchor at 4, and the moves up to the release extend from it.
  // The move to 1 therefore gives a reversed {1, 4}.
  EXPECT_EQ(model.on_mouse_down(4, false).reports, caret_reports({4}));
  EXPECT_TRUE(model.is_selecting());
  EXPECT_EQ(model.on_mouse_move(1).reports, caret_reports({1}));
  EXPECT_EQ(model.selected_range(), (ByteRange{1, 4}));
  EXPECT_TRUE(model.selection_reversed());
  // The release only ends the selecting state; the selection stays as it is, so there is nothing
  // to report or redraw, and later moves are ignored.
  const EditEffects up = model.on_mouse_up();
  EXPECT_TRUE(up.reports.empty());
  EXPECT_FALSE(up.redraw);
  EXPECT_FALSE(model.is_selecting());
  EXPECT_TRUE(model.on_mouse_move(6).reports.empty());

  // Shift-click extends from the anchor.
  EXPECT_EQ(model.on_mouse_down(6, true).reports, caret_reports({6}));
  // The anchor is still the 4 of the first press, although the selection was {1, 4} before the
  // click, so extending to 6 drops the part before 4 and clears the reversed flag.
  EXPECT_EQ(model.selected_range(), (ByteRange{4, 6}));
  EXPECT_FALSE(model.selection_reversed());
}

// The line starts kept across edits are those of the new text, for replacements that remove,
// add and shift line feeds anywhere.
TEST(TextEditingModel, LineStartsFollowEveryReplacement) {
  // The fixed seed gives the generator the same sequence on each run, so a failing round can be
  // repeated.
  std::mt19937 random(7);
  // The line feed appears twice so that about half of the characters are row breaks, and most
  // edits touch some. The letters are ASCII, which lets byte offsets serve as UTF-16 offsets
  // below.
  const std::string alphabet = "ab\n\n";
  const auto text_of = [&](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    return text;
  };
  TextEditingModel model = model_at(text_of(40), 0);
  for (int edit = 0; edit < 500; ++edit) {
    (void)model.line_starts();
    // Both ends are drawn from 0 up to and including the size, so edits at the very end occur.
    // Equal ends give an insertion, and a replacement of length 0 gives a deletion.
    const std::size_t size = model.content().size();
    const std::size_t a = random() % (size + 1);
    const std::size_t b = random() % (size + 1);
    const ui::Utf16Range range{std::min(a, b), std::max(a, b)};
    model.replace_text_in_range(range, text_of(random() % 6));
    ASSERT_EQ(model.line_starts(), line_start_offsets(model.content())) << model.content();
  }
}

// The widest row kept across edits has as many characters as the widest row of a fresh count,
// through edits that add and remove rows, CR LF pairs and two-byte letters.
TEST(TextEditingModel, TheWidestRowFollowsRandomEdits) {
  std::mt19937 random(11);
  // The two-byte letter makes bytes, characters and UTF-16 units differ, and the lone line feed
  // beside the CR LF pair gives rows that end in either way.
  const std::vector<std::string> pieces = {"a", "bb", "\xd1\x8f", "\n", "\r\n", "cccc"};
  const auto text_of = [&](std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    return text;
  };
  TextEditingModel model = model_at(text_of(30), 0);
  for (int edit = 0; edit < 500; ++edit) {
    // Counted from the current content each round, so an error in the kept widest row shows at the
    // first edit that causes it. The model's row is measured in the fresh count, which accepts any
    // of several equally long rows.
    const RowLengths fresh(model.content(), line_start_offsets(model.content()));
    ASSERT_EQ(fresh.characters(model.widest_row()), fresh.characters(fresh.widest_row()))
        << model.content();
    // The size is taken in UTF-16 units, because the range below is in units and the byte size
    // would be too large once two-byte letters are present. A range may also begin or end between
    // a CR and its LF.
    const std::size_t size = model.offset_to_utf16(model.content().size());
    const std::size_t a = random() % (size + 1);
    const std::size_t b = random() % (size + 1);
    const ui::Utf16Range range{std::min(a, b), std::max(a, b)};
    model.replace_text_in_range(range, text_of(random() % 4));
  }
}

// Edits change the text in place while no snapshot is held and copy it while one is: the content
// follows a plain string through random edits, every snapshot keeps the text it was taken of, and
// every edit takes a new revision.
// A long text keeps a gap at its edits, so its edits and snapshot copies go around it too.
TEST(TextEditingModel, SnapshotsKeepTheirTextThroughInPlaceEdits) {
  // The short text and the 40,000-byte one go through the same rounds, so the rules for snapshots
  // are checked on a small content as well as on one large enough to keep a gap.
  for (const std::string& start : {std::string("first\nsecond\n"), std::string(40'000, 'l')}) {
    SCOPED_TRACE(start.size());
    std::mt19937 random(5);
    const std::string alphabet = "xyz\n";
    std::string expected = start;
    TextEditingModel model = model_at(expected, 0);
    // Each snapshot is kept with a plain copy of the text at that moment, because expected moves
    // on with the edits and could not serve for comparison later.
    std::vector<std::pair<std::shared_ptr<const GapText>, std::string>> snapshots;
    for (int edit = 0; edit < 300; ++edit) {
      // About one round in four takes a snapshot, and a round that finds some held drops the
      // oldest one time in three. The list fills and empties again, so edits happen both with and
      // without another holder of the text.
      if (random() % 4 == 0) snapshots.emplace_back(model.shared_content(), expected);
      if (!snapshots.empty() && random() % 3 == 0) snapshots.erase(snapshots.begin());
      const std::size_t a = random() % (expected.size() + 1);
      const std::size_t b = random() % (expected.size() + 1);
      std::string text(random() % 4, alphabet[random() % alphabet.size()]);
      const std::uint64_t before = model.content_revision();
      model.replace_text_in_range(ui::Utf16Range{std::min(a, b), std::max(a, b)}, text);
      expected.replace(std::min(a, b), std::max(a, b) - std::min(a, b), text);
      ASSERT_EQ(model.text(), expected);
      // The revision must grow on every round, including one whose range and replacement are both
      // empty. All the held snapshots are then compared, not just the newest, since an edit must
      // disturb none of them.
      ASSERT_GT(model.content_revision(), before);
      for (const auto& [snapshot, text_then] : snapshots) ASSERT_EQ(*snapshot, text_then);
    }
    EXPECT_EQ(model.content(), expected);
  }
}

// Typing in the middle of a long text leaves a gap there; every answer about offsets, rows and
// UTF-16 near it and far from it is the one the same text in one piece gives.
TEST(TextEditingModel, ALongTextEditedInTheMiddleAnswersAsTheTextInOnePiece) {
  // A line feed is added to each entry, so "crlf row\r" becomes a CR LF row and the last entry a
  // blank one. The others put characters of two and four bytes and a cluster of two characters
  // near the edit.
  const std::vector<std::string> rows = {"plain ascii row",
                                         "two-byte \xd1\x8f letters \xd1\x8f",
                                         "emoji \xf0\x9f\x98\x80 pair",
                                         "e\xcc\x81 cluster",
                                         "crlf row\r",
                                         ""};
  std::string text;
  for (std::size_t i = 0; text.size() < 60'000; ++i) text += rows[i % rows.size()] + "\n";
  // The six rows take 78 bytes together, so the first line feed from 30,000 on is at 30,006 and
  // middle is 30,009. That is the second byte of the accent in the "e" row; placing the caret
  // there takes it back to the accent's start, 30,008.
  const std::size_t middle = text.find('\n', 30'000) + 3;
  TextEditingModel model = model_at(text, middle);
  model.replace_text_in_range(std::nullopt, "x\xd1\x8f\xf0\x9f\x98\x80");
  model.replace_text_in_range(std::nullopt, "\r\nnew row ");
  // The checks below mean something only while the text is split by a gap, so a text in one piece
  // stops the test here.
  ASSERT_FALSE(model.text().contiguous());
  // A copy in one piece. The free functions run on it give the expected answers, and the model has
  // to give the same ones while working around its gap.
  const std::string whole = model.text().str();
  const LineStarts starts = model.line_starts();
  ASSERT_EQ(starts, LineStarts(line_start_offsets(whole)));

  // The ends of the text, then every byte offset in the 160 around the edit, including those
  // inside characters and between CR and LF.
  std::vector<std::size_t> offsets = {0, 1, whole.size() - 1, whole.size()};
  for (std::size_t o = middle - 80; o < middle + 80; ++o) offsets.push_back(o);
  for (const std::size_t o : offsets) {
    SCOPED_TRACE(o);
    EXPECT_EQ(model.previous_boundary(o), previous_cluster_boundary(whole, o));
    EXPECT_EQ(model.next_boundary(o), next_cluster_boundary(whole, o));
    const std::size_t units = offset_to_utf16(whole, o);
    EXPECT_EQ(model.offset_to_utf16(o), units);
    EXPECT_EQ(model.offset_from_utf16(units), offset_from_utf16(whole, units));
    EXPECT_EQ(model.offset_from_utf16(units + 1), offset_from_utf16(whole, units + 1));
    // The rule move_to follows for any offset: at or past the end it is the text's length;
    // otherwise it goes back to the start of the character, and then out of a CR LF pair to the
    // place before it.
    const std::size_t valid =
        o >= whole.size() ? whole.size() : outside_line_break(whole, character_start(whole, o));
    EXPECT_EQ(model.move_to(o).reports, caret_reports({valid}));
  }
  std::string scratch;
  for (std::size_t row = row_of_offset(starts, middle) - 3; row < row_of_offset(starts, middle) + 4;
       ++row) {
    SCOPED_TRACE(row);
    const std::size_t start = starts[row];
    const std::size_t end = line_end_of_row(whole, starts, row);
    EXPECT_EQ(model.line_end(row), end);
    EXPECT_EQ(model.row_text(row, scratch), whole.substr(start, end - start));
    // Columns run two past the row's length, so the cut to the line's end is checked along with
    // columns that fall inside a character, which go back to its start.
    for (std::size_t column = 0; column < end - start + 3; ++column) {
      EXPECT_EQ(model.row_col_to_offset(row, column),
                character_start(whole, std::min(start + column, end), start));
    }
  }
  const ui::Utf16Range across{model.offset_to_utf16(middle - 20),
                              model.offset_to_utf16(middle + 30)};
  // The expected bounds are converted back from the units, because middle - 20 or middle + 30 may
  // lie inside a character and the byte offset would then not be a place where text can be cut.
  const std::size_t from = offset_from_utf16(whole, across.start);
  const std::size_t to = offset_from_utf16(whole, across.end);
  EXPECT_EQ(model.text_for_range(across, nullptr), whole.substr(from, to - from));
  EXPECT_FALSE(model.text().contiguous());  // reading it all in one piece made a copy only
}

// A step in a long row reads only a part of it around the caret: edited in the middle (so a gap
// splits the row), each row gives the answers of the row in one piece, near the edit, a part's
// reach away from it and at the ends, also where no cluster start is near or a cluster is longer
// than a part.
TEST(TextEditingModel, ALongRowAnswersAsTheWholeRowNearAndFarFromAnEdit) {
  // Appends whole pieces until the size is reached, so the result may be slightly longer than
  // asked but does not end inside a character. None of the pieces has a line feed, which keeps
  // each text a single row.
  auto repeat = [](const std::string& piece, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += piece;
    return out;
  };
  const std::string flag = "\xf0\x9f\x87\xba\xf0\x9f\x87\xb8";  // two regional indicators
  struct Case {
    const char* name;
    std::string text;
    std::string typed;
  };
  // Regional indicators pair up from the start of their run, so one more typed in the middle
  // shifts the pairing of all the later ones: a boundary far from the edit depends on how many
  // come before it. In "flags among words" each run has five indicators, which leaves the last one
  // alone. The long runs of U+0301 give tens of thousands of bytes with no cluster start in them.
  const std::vector<Case> cases = {
      {"prose", repeat("lorem ipsum dolor ", 60'000), "x"},
      {"flags, typed one indicator", "ab " + repeat(flag, 60'000), "\xf0\x9f\x87\xba"},
      {"flags among words", repeat(flag + flag + "\xf0\x9f\x87\xba a ", 60'000),
       "\xf0\x9f\x87\xba"},
      {"a cluster longer than a part",
       "ab" + repeat("\xcc\x81", 24'000) + repeat(" cd", 20'000) + repeat("\xcc\x81", 20'000), "x"},
      {"no ASCII", repeat("\xe4\xb8\x96", 60'000), "\xe4\xb8\x96"},
      {"emoji sequences", repeat("a \xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb ", 60'000),
       "\xe2\x80\x8d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Half of the byte size may fall inside a character, so it is moved to the character's start.
    // The offsets below are then measured from the place where the text was really typed.
    const std::size_t middle = character_start(c.text, c.text.size() / 2);
    TextEditingModel model = model_at(c.text, middle);
    model.replace_text_in_range(std::nullopt, c.typed);
    ASSERT_FALSE(model.text().contiguous());
    const std::string whole = model.text().str();
    std::vector<std::size_t> offsets = {0, 1, 2, whole.size() - 1, whole.size()};
    for (std::size_t o = middle - 40; o < middle + 40; ++o) offsets.push_back(o);
    // Around each distance a few offsets are tried on the far side of the edit, and 2 * middle - o
    // mirrors each to the near side. The texts are a little over 60,000 bytes, so at 40,000 the
    // upper offsets lie past the end.
    for (const std::size_t reach : {4'000, 8'192, 12'288, 20'000, 24'000, 40'000}) {
      for (std::size_t o = middle + reach - 20; o < middle + reach + 20; o += 3) {
        offsets.push_back(o);
        offsets.push_back(2 * middle - o);
      }
    }
    for (const std::size_t o : offsets) {
      SCOPED_TRACE(o);
      ASSERT_EQ(model.previous_boundary(o), previous_cluster_boundary(whole, o));
      ASSERT_EQ(model.next_boundary(o), next_cluster_boundary(whole, o));
      const std::size_t valid =
          o >= whole.size() ? whole.size() : outside_line_break(whole, character_start(whole, o));
      ASSERT_EQ(model.move_to(o).reports, caret_reports({valid}));
    }
  }
}

// The UTF-16 conversions count from the place of the last one asked, kept before every edit: after
// random edits and questions near and far (one-, two-, three- and four-byte characters, an invalid
// byte, inside characters and past the end) each answer is the one the whole text gives.
TEST(TextEditingModel, Utf16AnswersFollowEditsFromTheLastPlaceAsked) {
  // Bytes and UTF-16 units per piece differ: 1 and 1 for "a", 2 and 1, 3 and 1, then 4 and 2 for
  // the emoji, so a count that mixes them up drifts quickly. The empty piece makes an edit that
  // inserts nothing.
  const std::vector<std::string> pieces = {
      "a", "\xd1\x8f", "\xe4\xb8\x96", "\xf0\x9f\x98\x80", "\xff", "word ", ""};
  std::mt19937 random(67);
  std::string text;
  for (int i = 0; i < 3'000; ++i) text += pieces[random() % pieces.size()];
  TextEditingModel model = model_at(text, text.size() / 2);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    // Taken anew each round, before the questions, so the expected answers come from a full count
    // of the current text and owe nothing to earlier rounds.
    const std::string whole = model.text().str();
    const std::size_t caret = model.caret();
    const std::size_t units = offset_to_utf16(whole, caret);
    // Questions at the caret and around it, then one anywhere.
    for (const std::size_t o : {caret, caret > 5 ? caret - 5 : 0, caret + 3,
                                static_cast<std::size_t>(random() % (whole.size() + 8))}) {
      // The offsets asked for may be inside a character or up to seven past the end, so both
      // functions have to treat these alike, and not just agree at character starts.
      ASSERT_EQ(model.offset_to_utf16(o), offset_to_utf16(whole, o)) << o;
    }
    for (const std::size_t u : {units, units > 4 ? units - 4 : 0, units + 2,
                                static_cast<std::size_t>(random() % (units + 400))}) {
      ASSERT_EQ(model.offset_from_utf16(u), offset_from_utf16(whole, u)) << u;
    }
    // The last question before the edit lies anywhere, often past the caret (the input method asks
    // for the text up to its end).
    const std::size_t last = round % 3 == 0 ? whole.size() : random() % (whole.size() + 1);
    ASSERT_EQ(model.offset_to_utf16(last), offset_to_utf16(whole, last)) << last;
    // Half of the rounds insert a piece at the caret, a quarter delete backwards, and a quarter
    // move the caret. The moves carry the next edit away from the place last asked about, to
    // either side of it.
    switch (random() % 4) {
      case 0:
        model.backspace();
        break;
      case 1:
        model.move_to(static_cast<std::size_t>(random() % (whole.size() + 1)));
        break;
      default:
        model.replace_text_in_range(std::nullopt, pieces[random() % pieces.size()]);
    }
  }
}

TEST(TextEditingModel, ClearEmptiesTheTextWithAPlainCaret) {
  // Clearing starts from a model with a selection made backwards and then a marked "k" at the end,
  // so there is state to reset. Unlike set_text, which leaves the reversed flag as it was, clear
  // is expected to end with it off and with no mark.
  TextEditingModel model = model_with("abc", 3, 1);
  model.replace_and_mark_text_in_range(ui::Utf16Range{3, 3}, "k", std::nullopt);
  const EditEffects effects = model.clear();
  EXPECT_EQ(model.content(), "");
  EXPECT_EQ(model.selected_range(), (ByteRange{0, 0}));
  EXPECT_FALSE(model.selection_reversed());
  EXPECT_FALSE(model.marked_range());
  EXPECT_TRUE(effects.redraw);
}

}  // namespace
}  // namespace vy::app
