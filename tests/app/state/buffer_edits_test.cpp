// The dirty flag of an edited buffer: it follows the comparison of the buffer with the saved text
// through random edits (typing back to the saved text clears it), through saves in between and
// through a whole replacement.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/state/buffer_revisions.h"
#include "app/state/recording_launcher.h"

namespace vy::app {
namespace {

TEST(BufferEdits, TheDirtyFlagFollowsTheSavedTextThroughRandomEdits) {
  testing::StateFixture f;
  AppState& state = *f.state;
  std::mt19937 random(3);
  OpenDocument document = opened_document(state, "a.txt", "one\ntwo\nthree\n");
  const auto edit_at_random = [&] {
    const std::size_t size = document.text.size();
    const std::size_t a = random() % (size + 1);
    const std::size_t b = random() % (size + 1);
    std::string text(random() % 3, "ab\n"[random() % 3]);
    edit_buffer_text(document, BufferEdit{std::min(a, b), std::max(a, b), text},
                     next_buffer_revision(state));
  };
  for (int round = 0; round < 400; ++round) {
    const int what = static_cast<int>(random() % 10);
    if (what == 0) {
      set_saved_text(document, document.text);
    } else if (what == 1) {
      replace_buffer_text(document, random() % 2 ? document.saved_text : "other",
                          next_buffer_revision(state));
    } else if (what < 5) {
      // A character typed and taken back: the buffer is as it was.
      const std::string before = document.text;
      const std::size_t at = random() % (before.size() + 1);
      edit_buffer_text(document, BufferEdit{at, at, "x"}, next_buffer_revision(state));
      ASSERT_TRUE(document.dirty || document.text == document.saved_text);
      edit_buffer_text(document, BufferEdit{at, at + 1, ""}, next_buffer_revision(state));
      ASSERT_EQ(document.text, before);
    } else {
      edit_at_random();
    }
    ASSERT_EQ(document.dirty, document.text != document.saved_text)
        << "round " << round << ": " << document.text << " / " << document.saved_text;
  }
}

// A keystroke and its backspace in a clean buffer leave the agreeing ends spanning the whole text,
// so the keystrokes after them compare no bytes between the ends, however long the text.
TEST(BufferEdits, TypingBackToTheSavedTextKeepsTheWholeMatchKnown) {
  testing::StateFixture f;
  AppState& state = *f.state;
  OpenDocument document = opened_document(state, "a.txt", std::string(10'000, 'a'));
  for (const std::size_t at : {std::size_t{0}, std::size_t{5'000}, std::size_t{10'000}}) {
    edit_buffer_text(document, BufferEdit{at, at, "x"}, next_buffer_revision(state));
    EXPECT_TRUE(document.dirty);
    EXPECT_EQ(document.saved_match.prefix + document.saved_match.suffix, 10'000u);
    edit_buffer_text(document, BufferEdit{at, at + 1, ""}, next_buffer_revision(state));
    EXPECT_FALSE(document.dirty);
    EXPECT_EQ(document.saved_match.revision, document.revision);
    EXPECT_GE(document.saved_match.prefix + document.saved_match.suffix, 10'000u);
  }
}

}  // namespace
}  // namespace vy::app
