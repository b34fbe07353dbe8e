// The editor's pure text rules: language labels, folder lines, the caret walk and its inverse,
// UTF-16 columns, the hover reduction, code-action details, file names and the text table.

#include "app/components/editor/editor_labels.h"

#include <gtest/gtest.h>

#include <string>

#include "app/components/editor/editor_blocks.h"
#include "app/components/editor/editor_texts.h"
#include "app/state/text_columns.h"

namespace vy::app {
namespace {

// The whole path is cut at its last dot, not just the file name: "lib.b/README" leaves "b/README",
// which matches no language and falls back to "Text". Without a dot the entire text is looked up,
// so "rs" is Rust while "README" is Text. Case is ignored, as "notes.RS" shows.
TEST(EditorLabels, LanguageLabelByTheTextAfterTheLastDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"README", "Text"}, {"src/App.TSX", "TSX"}, {"lib.b/README", "Text"},   {"notes.RS", "Rust"},
      {"rs", "Rust"},     {"a.ts", "TypeScript"}, {"a.js", "JavaScript"},     {"a.md", "Markdown"},
      {"a.py", "Python"}, {"a.go", "Go"},         {"a.kt", "Kotlin"},         {"a.java", "Java"},
      {"a.jsx", "JSX"},   {"a.yml", "YAML"},      {"a.yaml", "YAML"},         {"a.css", "CSS"},
      {"a.scss", "SCSS"}, {"a.html", "HTML"},     {"a.sql", "SQL"},           {"a.json", "JSON"},
      {"a.toml", "TOML"}, {"a.txt", "Text"},      {"archive.tar.gz", "Text"}, {"", "Text"},
  };
  for (const auto& [path, label] : cases) EXPECT_EQ(language_label(path), label) << path;
}

// Both kinds of slash separate folders, and empty parts leave no gap in the line. For "dir/" the
// line is empty: its only non-empty part counts as the file name, not as a folder.
TEST(EditorLabels, FolderLineJoinsTheFolders) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\work\\app\\main.py", "C: / work / app"}, {"main.py", ""},      {"/src/main.py", "src"},
      {"src\\editor\\view.rs", "src / editor"},      {"src//a.rs", "src"}, {"dir/", ""},
  };
  for (const auto& [path, line] : cases) EXPECT_EQ(folder_line(path), line) << path;
}

// Unlike the folder line, a trailing separator counts here: "src/" has an empty name.
TEST(EditorLabels, FileNameIsThePartAfterTheLastSeparator) {
  const std::pair<const char*, const char*> cases[] = {
      {"src\\app\\main.rs", "main.rs"},
      {"src/app/main.rs", "main.rs"},
      {"main.rs", "main.rs"},
      {"src/", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(editor_file_name(path), name) << path;
}

TEST(EditorLabels, CaretWalkCountsScalarValues) {
  struct Case {
    std::string text;
    // Counted in UTF-8 bytes: "Привет" has 12 bytes but ends at column 6. An offset past the end
    // stops at the end, and one inside a character, such as 2 in "😀x", gives the column after it.
    // A "\r" takes a column of its own.
    std::size_t offset;
    TextPosition position;
  };
  const Case cases[] = {
      {"ab\ncd", 4, {1, 1}}, {"ab\ncd", 0, {0, 0}},  {"ab\ncd", 99, {1, 2}}, {"é\n", 2, {0, 1}},
      {"é\n", 3, {1, 0}},    {"a\r\nb", 2, {0, 2}},  {"a\r\nb", 3, {1, 0}},  {"😀x", 4, {0, 1}},
      {"😀x", 2, {0, 1}},     {"Привет", 12, {0, 6}}, {"", 5, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(position_of_offset(c.text, c.offset), c.position) << c.text << " @" << c.offset;
  }
}

TEST(EditorLabels, PositionToOffsetClampsToTheLine) {
  struct Case {
    std::string text;
    std::uint32_t line, column;
    std::size_t offset;
  };
  const Case cases[] = {
      {"ab\ncd", 1, 1, 4}, {"ab\ncd", 0, 9, 2}, {"ab\ncd", 5, 0, 5},
      {"é😀x\ny", 0, 2, 6}, {"é😀x\ny", 1, 0, 8}, {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(offset_of_position(c.text, c.line, c.column), c.offset)
        << c.text << " " << c.line << ":" << c.column;
  }
}

TEST(EditorLabels, ColumnsBetweenScalarValuesAndUtf16Units) {
  struct Case {
    std::string line;
    std::uint32_t scalar, utf16;
  };
  // An emoji is one scalar value and two UTF-16 units; a Cyrillic letter one of each.
  const Case cases[] = {
      {"😀 foo", 2, 3}, {"😀 foo", 0, 0}, {"a😀😀b", 3, 5}, {"Жук", 2, 2}, {"ab", 9, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scalar_column_to_utf16(c.line, c.scalar), c.utf16) << c.line;
    // Scalar column 9 lies past the end of "ab" and is clamped to 2 on the way out, so the way
    // back can only give 2.
    EXPECT_EQ(utf16_column_to_scalar(c.line, c.utf16), c.scalar == 9 ? 2u : c.scalar) << c.line;
  }
  EXPECT_EQ(line_text("a\nbc\n", 1), "bc");
  EXPECT_EQ(line_text("a\nbc\n", 2), "");
  EXPECT_EQ(line_text("a\nbc\n", 3), "");
}

// Blank text gives no hover at all rather than an empty one. CR LF becomes LF and a final line
// break is dropped, but leading spaces stay because they may be indentation.
TEST(EditorLabels, HoverKeepsTheFirstSixLines) {
  struct Case {
    std::string text;
    std::optional<std::string> shown;
  };
  const Case cases[] = {
      {"  \n \n", std::nullopt},
      {"one\r\ntwo", "one\ntwo"},
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10", "1\n2\n3\n4\n5\n6"},
      {"1\n2\n3\n4\n5\n6\n", "1\n2\n3\n4\n5\n6"},
      {"1\n2\n", "1\n2"},
      {"  lead", "  lead"},
  };
  for (const Case& c : cases) EXPECT_EQ(reduce_hover_text(c.text), c.shown) << c.text;
}

// The separator appears only when both parts are present.
TEST(EditorLabels, CodeActionDetail) {
  EXPECT_EQ(code_action_detail("command", std::nullopt), "command");
  EXPECT_EQ(code_action_detail("quickfix", "not here"), "quickfix | not here");
  EXPECT_EQ(code_action_detail(std::nullopt, "not here"), "not here");
  EXPECT_EQ(code_action_detail(std::nullopt, std::nullopt), "");
}

// Numbers are right-aligned to four characters; longer ones widen the cell instead of being cut.
TEST(EditorLabels, LineNumberCells) {
  EXPECT_EQ(line_number_cell(7), "   7");
  EXPECT_EQ(line_number_cell(1234), "1234");
  EXPECT_EQ(line_number_cell(123456), "123456");
}

TEST(EditorTexts, EveryRowHasBothLanguagesAndTemplatesFillInOrder) {
  for (const EditorTextRow& row : editor_text_table()) {
    EXPECT_FALSE(row.english.empty());
    EXPECT_FALSE(row.russian.empty());
  }
  EXPECT_EQ(fill_text("{} | lines: {}", {"dirty", "3"}), "dirty | lines: 3");
  EXPECT_EQ(fill_text(editor_text(EditorText::Position, true), {"3", "5"}), "Стр 3, Кол 5");
  // A placeholder with no value left for it stays in the text as it is.
  EXPECT_EQ(fill_text("{} and {}", {"one"}), "one and {}");
}

}  // namespace
}  // namespace vy::app
