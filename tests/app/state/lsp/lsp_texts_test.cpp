/*
 * Checks the table of message texts row by row: both languages filled in, equal counts of "{}" and
 * no English text used twice. Finished messages are then compared in English and Russian.
 */
#include "app/state/lsp_texts.h"

#include <gtest/gtest.h>

#include <set>

namespace vy::app {
namespace {

TEST(LspTextsTest, OneTableOfPairs) {
  std::set<std::string_view> english;
  for (const auto& row : lsp_text_table()) {
    EXPECT_FALSE(row.english.empty());
    EXPECT_FALSE(row.russian.empty());
    // Both texts of a row take the same values.
    auto holes = [](std::string_view text) {
      std::size_t n = 0;
      // Each search resumes two characters on, past the braces just found, so "{}:{}" counts as 2
      // and the loop moves forward.
      for (std::size_t at = text.find("{}"); at != std::string_view::npos;
           at = text.find("{}", at + 2))
        ++n;
      return n;
    };
    EXPECT_EQ(holes(row.english), holes(row.russian)) << row.english;
    EXPECT_TRUE(english.insert(row.english).second) << row.english;
  }
  EXPECT_EQ(lsp_text(LspText::SessionStarted, false, "rust"), "rust session started");
  EXPECT_EQ(lsp_text(LspText::SessionStarted, true, "rust"), "сессия rust запущена");
  EXPECT_EQ(lsp_text(LspText::HoverReady, true, "a.py", 3), "hover a.py:3 готов");
  EXPECT_EQ(lsp_text(LspText::ReferencesFoundStatus, true, 0), "Найдено 0 ссылок");
  // Values are put in, never read as patterns.
  EXPECT_EQ(lsp_text(LspText::HoverFailed, false, "bad {} {0}"), "hover failed: bad {} {0}");
}

}  // namespace
}  // namespace vy::app
