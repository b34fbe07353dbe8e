// The dirty flag of an edited buffer: it follows the comparison of the buffer with the saved text
// through random edits (typing back to the saved text clears it), through saves in between and
// through a whole replacement.

#include <gtest/gtest.h>

#include <algorithm>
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
  std::string taken_text = document.text;
  std::uint64_t taken_revision = document.revision;
  for (int round = 0; round < 400; ++round) {
    const int what = static_cast<int>(random() % 10);
    if (random() % 8 == 0) {
      taken_text = document.text;
      taken_revision = document.revision;
    }
    if (what == 0) {
      // Saved as of now, or as of a text taken some rounds ago, as a save that the typing
      // overtook records it; each with or without the revision it was taken at.
      const bool now = random() % 2;
      const bool revision_known = random() % 2;
      const std::string text = now ? std::string(document.text) : taken_text;
      const std::uint64_t revision = now ? document.revision : taken_revision;
      set_saved_text(document, text, std::nullopt, revision_known ? revision : 0);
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
    // The ends it knows to agree do agree (what the next edit's comparison skips).
    const std::string text = document.text;
    const OpenDocument::SavedMatch known = document.saved_match;
    ASSERT_EQ(known.revision, document.revision) << "round " << round;
    ASSERT_LE(known.prefix, std::min(text.size(), document.saved_text.size()));
    ASSERT_LE(known.suffix, std::min(text.size(), document.saved_text.size()));
    EXPECT_EQ(text.substr(0, known.prefix), document.saved_text.substr(0, known.prefix));
    EXPECT_EQ(text.substr(text.size() - known.suffix),
              document.saved_text.substr(document.saved_text.size() - known.suffix));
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
