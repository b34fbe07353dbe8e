// The line diff against the plain full-table computation, entry for entry and hunk for hunk: a
// table of hand-made cases (ties, empty texts, CR LF, repeated lines, changes at both ends) and
// real files with edits made to them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/proposal_diff/full_table_line_diff.h"
#include "app/proposal_diff/line_diff.h"
#include "support/test_dirs.h"

namespace vy::app {
namespace {

// Also compares the hunks and the partial diffs from line_diff_head, which must be exact prefixes
// of the full diff. The ASSERTs leave only this helper, so the remaining cases still run after a
// failure.
void expect_as_the_full_table(const std::string& old_text, const std::string& new_text,
                              const std::string& name) {
  const std::vector<DiffLine> expected = reference::full_table_line_diff(old_text, new_text);
  const std::vector<DiffLine> lines = line_diff(old_text, new_text);
  // The sizes must match before the loop indexes both lists with one counter.
  ASSERT_EQ(lines.size(), expected.size()) << name;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    ASSERT_EQ(lines[k], expected[k]) << name << ", line " << k;
  }
  EXPECT_EQ(build_hunks(lines), build_hunks(expected)) << name;
  // Asks for no lines, for a few, and for one more than there are; the last must give the whole
  // diff, which is why the expected end is clamped below.
  for (const std::size_t count : {std::size_t{0}, std::size_t{3}, lines.size() + 1}) {
    const std::vector<DiffLine> head = line_diff_head(old_text, new_text, count);
    const auto end = expected.begin() + static_cast<std::ptrdiff_t>(std::min(count, lines.size()));
    EXPECT_EQ(head, std::vector<DiffLine>(expected.begin(), end)) << name;
  }
}

std::string repeated(const std::string& line, int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += line;
  return text;
}

// Both bounds are included, and the last line gets its line end too. numbered(2, 200) is thus
// numbered(1, 200) without its first line.
std::string numbered(int from, int to, const std::string& end = "\n") {
  std::string text;
  for (int k = from; k <= to; ++k) text += "line " + std::to_string(k) + end;
  return text;
}

TEST(LineDiffOracle, HandMadeCases) {
  struct Case {
    const char* name;
    std::string old_text;
    std::string new_text;
  };
  const std::vector<Case> cases{
      {"both empty", "", ""},
      {"empty old", "", "a\nb\n"},
      {"empty new", "a\nb", ""},
      {"lone line ends", "\n\n", "\n"},
      {"old is a prefix of new", "a\n", "a\na\n"},
      {"new is a prefix of old", "a\nb\na\n", "a\nb\n"},
      {"one line appended", numbered(1, 300), numbered(1, 300) + "the end\n"},
      {"the last line appended again", numbered(1, 300), numbered(1, 300) + "line 300\n"},
      {"a blank line appended to blank lines", "a\n\n\nb\n\n", "a\n\n\nb\n\n\n"},
      {"one line dropped from the start", numbered(1, 200), numbered(2, 200)},
      {"edits at both ends", numbered(1, 400), "first\n" + numbered(2, 399) + "last\n"},
      {"the same line over and over", repeated("x\n", 90),
       repeated("x\n", 70) + "y\n" + repeated("x\n", 30)},
      {"repeated pairs", repeated("{\n}\n", 40), repeated("}\n{\n", 41)},
      {"ties on every cell", "a\nb\na\nb\n", "b\na\nb\na\n"},
      {"swapped lines", "a\nb\n", "b\na\n"},
      {"CR LF against LF with a change", numbered(1, 50, "\r\n"),
       numbered(1, 20) + "changed\n" + numbered(22, 50)},
      {"a CR that ends no line", "a\rb\nc\r", "a\rb\nc\n"},
      {"no final line end", "a\nb\nc", "a\nb\nc\nd"},
      {"blocks moved", numbered(1, 30) + numbered(31, 60) + numbered(61, 90),
       numbered(61, 90) + numbered(1, 30) + numbered(31, 60)},
      {"every line changed", numbered(1, 150), numbered(151, 300)},
      {"every third line changed", numbered(1, 150),
       [] {
         std::string text;
         for (int k = 1; k <= 150; ++k)
           text += (k % 3 ? "line " : "LINE ") + std::to_string(k) + "\n";
         return text;
       }()},
  };
  // Swapping the texts is a case of its own, not a mirror image: ties go to the removal in both
  // directions, so the lines that get matched can differ.
  for (const Case& c : cases) {
    expect_as_the_full_table(c.old_text, c.new_text, c.name);
    expect_as_the_full_table(c.new_text, c.old_text, std::string(c.name) + ", reversed");
  }
}

// getline takes off the LF but leaves a CR as part of the line, and a final LF makes no extra
// empty line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Ends the last line as well, so a text that went through lines_of and back ends with an LF even
// if the file didn't.
std::string text_of(const std::vector<std::string>& lines, const std::string& end = "\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// The edits a change proposal or a typing session makes to a file.
std::vector<std::pair<std::string, std::string>> edits_of(const std::vector<std::string>& lines,
                                                          std::mt19937& random) {
  using Lines = std::vector<std::string>;
  // The picks below need enough lines: back() needs one and at(1, n / 4) needs four. The caller
  // asserts at least 20.
  const std::size_t n = lines.size();
  // Both bounds are included. Each call advances the shared generator, so adding or reordering
  // calls changes all later edits, in this file and the following ones.
  auto at = [&](std::size_t from, std::size_t to) {
    return std::uniform_int_distribution<std::size_t>(from, to)(random);
  };
  std::vector<std::pair<std::string, Lines>> edits;
  Lines appended = lines;
  appended.push_back("// appended");
  edits.emplace_back("a line appended", appended);
  Lines repeated_end = lines;
  repeated_end.push_back(lines.back());
  edits.emplace_back("the last line repeated", repeated_end);
  Lines ends = lines;
  // The two picks come from separate tenths: with 1000 lines, 0 to 100 and 899 to 999; with 20
  // lines, 0 to 2 and 17 to 19. They never hit the same line.
  ends[at(0, n / 10)] += " // typed";
  ends[at(n - n / 10 - 1, n - 1)] += " // typed";
  edits.emplace_back("lines typed into near both ends", ends);
  Lines dropped = lines;
  dropped.erase(dropped.begin() + static_cast<std::ptrdiff_t>(at(0, n - 1)));
  edits.emplace_back("a line dropped", dropped);
  Lines scattered = lines;
  // The bound is the original count. The list only grows through the inserts, so k stays a valid
  // index.
  for (std::size_t k = 0; k < n; k += at(5, 60)) {
    if (random() % 2) {
      scattered[k] = "changed " + std::to_string(k);
    } else {
      scattered.insert(scattered.begin() + static_cast<std::ptrdiff_t>(k), "inserted");
    }
  }
  edits.emplace_back("scattered changes", scattered);
  Lines moved = lines;
  const std::size_t from = at(0, n / 2);
  const std::size_t length = at(1, n / 4);
  std::rotate(moved.begin() + static_cast<std::ptrdiff_t>(from),
              moved.begin() + static_cast<std::ptrdiff_t>(from + length),
              moved.begin() + static_cast<std::ptrdiff_t>(std::min(n, from + 2 * length)));
  edits.emplace_back("a block moved", moved);
  Lines blanks = lines;
  // Here the bound grows with each insert, but k moves on by at least 3 for each line added, so
  // the loop still ends.
  for (std::size_t k = 0; k < blanks.size(); k += at(3, 30)) {
    blanks.insert(blanks.begin() + static_cast<std::ptrdiff_t>(k), "");
  }
  edits.emplace_back("blank lines inserted", blanks);

  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& [name, edited] : edits) texts.emplace_back(name, text_of(edited));
  // Kept apart from the other edits because it needs its own line end. Splitting drops the CR
  // before an LF, so against an LF original only the line in the middle should differ.
  Lines crlf = lines;
  crlf[n / 2] = "// changed";
  texts.emplace_back("CR LF line ends and a change", text_of(crlf, "\r\n"));
  return texts;
}

// Real texts: the sources of the line diff itself, and the language grammars and licences
// installed beside the build when they are there.
std::vector<std::filesystem::path> real_files() {
  const std::filesystem::path source = VY_SOURCE_DIR;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(source / "src/app/proposal_diff")) {
    if (entry.path().extension() == ".cpp") files.push_back(entry.path());
  }
  // The order of a directory iterator is unspecified. All files draw on one random generator, so
  // without sorting the edits would vary between machines.
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& extra : {
           source / "third_party/tree-sitter/node_modules/tree-sitter-javascript/grammar.js",
           source / "third_party/tree-sitter/node_modules/tree-sitter-css/grammar.js",
           std::filesystem::path("/usr/share/common-licenses/GPL-3"),
       }) {
    // These files may be absent, in which case they are skipped and don't fail the test.
    if (std::filesystem::is_regular_file(extra)) files.push_back(extra);
  }
  return files;
}

TEST(LineDiffOracle, RealFilesWithEdits) {
  const std::vector<std::filesystem::path> files = real_files();
  // Guards against a run that passes because few or no files were found.
  ASSERT_GE(files.size(), 4u);
  // A fixed seed makes a failing edit repeatable as long as the files stay the same.
  std::mt19937 random(104);
  for (const std::filesystem::path& file : files) {
    // Binary mode keeps the line ends as they are stored, on platforms that would translate them.
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines = lines_of(text);
    // The full table of a pair holds (m + 1) x (n + 1) counts: a thousand lines are enough.
    if (lines.size() > 1000) lines.resize(1000);
    // Long enough for the ranges that edits_of picks from.
    ASSERT_GE(lines.size(), 20u) << file;
    const std::string original = text_of(lines);
    for (const auto& [name, edited] : edits_of(lines, random)) {
      const std::string label = file.filename().string() + ": " + name;
      expect_as_the_full_table(original, edited, label);
      expect_as_the_full_table(edited, original, label + ", reversed");
    }
  }
}

}  // namespace
}  // namespace vy::app
