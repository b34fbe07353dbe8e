// Reasoning text repair, display text, key and preview.

#include "app/components/chat/panel/reasoning_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vy::app {
namespace {

// The rows probe the limits of gluing. A piece of 10 letters, "longerword", still takes "tail"
// without a space, while one of 13 letters gets a space. Single Cyrillic letters stay apart as
// words, and blank pieces vanish.
TEST(JoinFragmentedText, GluesPiecesAndAttachesPunctuation) {
  struct Case {
    std::vector<std::string> lines;
    std::string joined;
  };
  const std::vector<Case> cases = {
      {{"Hel", "lo", ",", "everybody"}, "Hello, everybody"},
      {{"Hel", "lo", ",", "world"}, "Hello,world"},
      {{"well", "-", "known"}, "well- known"},
      {{"a - b"}, "a-b"},
      {{"one", "\u2014", "two"}, "one\u2014two"},
      {{"я", "и", "ты"}, "я и ты"},
      {{"в", "ы"}, "в ы"},
      {{"ab", "cd"}, "abcd"},
      {{"ab", "Cd"}, "abCd"},
      {{"abc", "12"}, "abc 12"},
      {{"x_y", "z"}, "x_y z"},
      {{"", "  ", ".", "start"}, ". start"},
      {{"( ", "word", ")"}, "(word)"},
      {{"longerword", "tail"}, "longerwordtail"},
      {{"longerwordxyz", "tail"}, "longerwordxyz tail"},
  };
  for (const Case& c : cases) {
    std::string text;
    // Each piece ends with a line break, the last one too, so the joiner also has to cope with a
    // trailing break.
    for (const std::string& l : c.lines) text += l + "\n";
    EXPECT_EQ(join_fragmented_text(text), c.joined) << text;
  }
}

TEST(ReasoningDisplay, TrimsRepairsAndHides) {
  EXPECT_EQ(reasoning_display_text(std::nullopt), std::nullopt);
  EXPECT_EQ(reasoning_display_text(std::string(" \n\t")), std::nullopt);
  EXPECT_EQ(reasoning_display_text(std::string("  plain thought\nsecond line  ")),
            "plain thought\nsecond line");
  // This text is broken inside its words. The check below asks only that no line break is left,
  // not for an exact repaired sentence, whereas the ordinary two-line thought above keeps its
  // break.
  const std::string fragments = "I\nam\ngo\ning\nto\nre\nad\nthe\nfi\nle\nfi\nrst\n";
  const auto shown = reasoning_display_text(fragments);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->find('\n'), std::string::npos);
  EXPECT_EQ(reasoning_preview("a b c d e f g h i j", false), "Reasoning hidden");
  EXPECT_EQ(reasoning_preview("a b c d e f g h i j", true), "Ход размышлений скрыт");
  EXPECT_EQ(reasoning_preview("A considered thought about the design.", false),
            "A considered thought about the design.");
  // The first argument wins when it is present; without it the key falls back to the second, here
  // 3.
  EXPECT_EQ(reasoning_key(7, 3), "reasoning-7");
  EXPECT_EQ(reasoning_key(std::nullopt, 3), "reasoning-3");
}

}  // namespace
}  // namespace vy::app
