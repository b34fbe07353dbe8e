// Buffer edits in a server's terms: the line index that places them and the list a sync sends.
// Every change is checked the way a server uses it: applied to the text the server holds, with
// the protocol's own line ends ("\n", "\r\n", a lone "\r") and UTF-16 characters.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/state/lsp_buffer_changes.h"
#include "app/state/lsp_line_index.h"
#include "server_text.h"

namespace vy::app {
namespace {

std::string apply_changes(std::string text, const std::vector<BufferChange>& changes) {
  for (const BufferChange& change : changes) {
    const std::size_t start =
        testing::server_offset(text, change.start.line, change.start.character);
    const std::size_t end = testing::server_offset(text, change.end.line, change.end.character);
    text.replace(start, end - start, change.text);
  }
  return text;
}

// Pieces a random text is made of: line ends of every kind and characters of every UTF-8 length.
const std::vector<std::string> kPieces{"a", "bc", "\n", "\r\n", "\r", "я", "語", "😀", " ", "\t"};

std::string random_piece_text(std::mt19937& random, int pieces) {
  std::string text;
  for (int i = 0; i < pieces; ++i) text += kPieces[random() % kPieces.size()];
  return text;
}

// A character boundary of the text, chosen at random.
std::size_t random_boundary(std::mt19937& random, const std::string& text) {
  std::size_t at = random() % (text.size() + 1);
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

BufferEdit random_edit(std::mt19937& random, const std::string& text) {
  std::size_t start = random_boundary(random, text);
  std::size_t end = random_boundary(random, text);
  if (start > end) std::swap(start, end);
  if (random() % 2 == 0) end = start;  // typing inserts more often than it replaces
  return BufferEdit{start, end, random_piece_text(random, static_cast<int>(random() % 3))};
}

TEST(LspLineIndexTest, PositionsCountServerLinesAndUtf16Units) {
  const std::string text = "a😀b\r\nя\rx\n\n語z";
  const LspLineIndex index(text);
  EXPECT_EQ(index.line_count(), 5U);
  struct Case {
    std::size_t offset;
    ServerPosition want;
  };
  for (const Case& c : {Case{0, {0, 0}}, Case{1, {0, 1}}, Case{5, {0, 3}}, Case{6, {0, 4}},
                        Case{8, {1, 0}}, Case{10, {1, 1}}, Case{11, {2, 0}}, Case{13, {3, 0}},
                        Case{14, {4, 0}}, Case{17, {4, 1}}, Case{18, {4, 2}}, Case{99, {4, 2}}}) {
    EXPECT_EQ(index.position(text, c.offset), c.want) << c.offset;
  }
}

TEST(LspLineIndexTest, FollowsEditsAsABuiltIndexWould) {
  // Random edits of texts full of line ends of every kind: carriage returns that meet a line feed
  // and merge, pairs that are split, lone ones that appear and go.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string text = random_piece_text(random, 12);
    LspLineIndex index(text);
    for (int step = 0; step < 20; ++step) {
      const BufferEdit edit = random_edit(random, text);
      index.replace(text, edit.start, edit.end, edit.text);
      text.replace(edit.start, edit.end - edit.start, edit.text);
      const LspLineIndex built(text);
      ASSERT_EQ(index.line_count(), built.line_count()) << ::testing::PrintToString(text);
      for (std::size_t at = 0; at <= text.size(); ++at)
        ASSERT_EQ(index.position(text, at), built.position(text, at))
            << ::testing::PrintToString(text) << " at " << at;
    }
  }
}

TEST(LspLineIndexTest, LineEndsThatMergeOrSplitAtTheEdit) {
  struct Case {
    std::string before;
    BufferEdit edit;
    std::size_t lines;
  };
  for (const Case& c : {Case{"a\r\nb", {2, 2, "x"}, 3},    // a pair split: "a\rx\nb"
                        Case{"a\rb", {2, 2, "\n"}, 2},     // a lone CR joins a new LF
                        Case{"a\rXb", {2, 3, ""}, 2},      // ... or the LF after the removed X
                        Case{"a\r\nb", {2, 3, ""}, 2},     // the LF of a pair removed
                        Case{"ab", {1, 1, "\r"}, 2},       // a new lone CR
                        Case{"a\nb", {1, 1, "\r"}, 2}}) {  // a new CR before an LF
    LspLineIndex index(c.before);
    index.replace(c.before, c.edit.start, c.edit.end, c.edit.text);
    std::string after = c.before;
    after.replace(c.edit.start, c.edit.end - c.edit.start, c.edit.text);
    EXPECT_EQ(index.line_count(), c.lines) << ::testing::PrintToString(after);
    EXPECT_EQ(index.line_count(), LspLineIndex(after).line_count());
  }
}

TEST(PendingBufferChangesTest, TheNotedChangesTakeTheServersTextToTheBuffer) {
  std::mt19937 random(11);
  for (int round = 0; round < 100; ++round) {
    std::string text = random_piece_text(random, 10);
    std::string server = text;  // what the server holds, at `held`
    std::uint64_t revision = 1;
    std::uint64_t held = 1;
    PendingBufferChanges pending;
    for (int step = 0; step < 30; ++step) {
      const BufferEdit edit = random_edit(random, text);
      note_buffer_change(pending, text, revision, revision + 1, edit);
      text.replace(edit.start, edit.end - edit.start, edit.text);
      ++revision;
      if (random() % 3 != 0) continue;  // several edits wait for one sync
      auto changes = changes_between(pending, held, revision);
      ASSERT_TRUE(changes);
      server = apply_changes(server, *changes);
      ASSERT_EQ(server, text);
      forget_sent_changes(pending, revision);
      held = revision;
      EXPECT_TRUE(pending.changes.empty());
    }
  }
}

TEST(PendingBufferChangesTest, AGapOrABoundLeavesTheWholeTextToSend) {
  PendingBufferChanges pending;
  note_buffer_change(pending, "ab", 5, 6, BufferEdit{1, 1, "x"});
  note_buffer_change(pending, "axb", 6, 7, BufferEdit{0, 0, "y"});
  EXPECT_EQ(changes_between(pending, 5, 7)->size(), 2U);
  EXPECT_EQ(changes_between(pending, 6, 7)->size(), 1U);
  EXPECT_FALSE(changes_between(pending, 4, 7)) << "the server holds a revision not in the list";
  EXPECT_FALSE(changes_between(pending, 0, 7)) << "revision 0 is a text that was not open";
  // The buffer changed without a noted edit (a reload, say): the list starts again from there.
  note_buffer_change(pending, "new", 9, 10, BufferEdit{3, 3, "!"});
  EXPECT_FALSE(changes_between(pending, 5, 10));
  EXPECT_EQ(changes_between(pending, 9, 10)->front().text, "!");
  // A long paste is more than the list keeps.
  note_buffer_change(pending, "new!", 10, 11,
                     BufferEdit{0, 0, std::string(kMaxPendingChangeBytes, 'p')});
  EXPECT_FALSE(changes_between(pending, 9, 11));
  EXPECT_FALSE(changes_between(pending, 10, 11));
  note_buffer_change(pending, std::string(kMaxPendingChangeBytes, 'p') + "new!", 11, 12,
                     BufferEdit{0, 0, "r"});
  EXPECT_EQ(changes_between(pending, 11, 12)->size(), 1U);
}

}  // namespace
}  // namespace vy::app
