// The text input's masked display and paste rule.

#include "app/components/text_editing/single_line_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vy::app {
namespace {

TEST(MaskedText, OneMaskPerCharacterWithOffsetsByCharacterCount) {
  EXPECT_EQ(masked_display_text(""), "");
  EXPECT_EQ(masked_display_text("abc"), "\u2022\u2022\u2022");
  EXPECT_EQ(masked_display_text("\u00E9\U0001F600"), "\u2022\u2022");
  // The caret after the second letter shows after the second mask.
  EXPECT_EQ(masked_display_offset("abc", 2), 6u);
  EXPECT_EQ(masked_display_offset("\u00E9\U0001F600x", 6), 6u);
  EXPECT_EQ(masked_display_offset("abc", 99), 9u);
  EXPECT_EQ(masked_content_offset("\u00E9\U0001F600x", 6), 6u);
  EXPECT_EQ(masked_content_offset("\u00E9\U0001F600x", 3), 2u);
  EXPECT_EQ(masked_content_offset("\u00E9\U0001F600x", 4), 2u);  // inside a mask: before it
  EXPECT_EQ(masked_content_offset("abc", 99), 3u);
}

TEST(SingleLinePaste, LineFeedsBecomeSpaces) {
  EXPECT_EQ(single_line_paste_text("a\r\nb\r\n"), "a\r b\r ");
  EXPECT_EQ(single_line_paste_text("one\ntwo\tthree\r"), "one two\tthree\r");
  EXPECT_EQ(single_line_paste_text(""), "");
}

}  // namespace
}  // namespace vy::app
