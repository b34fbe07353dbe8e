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

}  // namespace
}  // namespace vy::app
