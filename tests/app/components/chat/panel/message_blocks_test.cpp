// The assistant message body parser.

#include "app/components/chat/panel/message_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vy::app {
namespace {

using namespace chat_blocks;

// The name is printed when a row fails, since the content itself is often blank or spread over
// several lines.
struct ParseCase {
  const char* name;
  std::string content;
  std::vector<ChatBlock> blocks;
};

// Several rows fix results that are easy to change by accident. "3.14 is pi" becomes a numbered
// item "14 is pi", because the first dot ends the number. A closed fence with nothing inside gives
// an empty code block, while an unclosed one without lines gives no block. Pipe lines become a
// table only with a separator line, and are code otherwise. Heading levels are not capped, so
// seven hashes give level 7.
TEST(ParseChatBlocks, FollowsTheLineRules) {
  const std::vector<ParseCase> cases = {
      {"empty", "", {}},
      {"blank", " \n\t\n", {}},
      {"lone heading marker", "#", {}},
      {"heading levels",
       "# One\n## Two\n####### Seven",
       {Heading{"One", 1}, Heading{"Two", 2}, Heading{"Seven", 7}}},
      {"heading without space", "#word", {Heading{"word", 1}}},
      {"hash line ends a paragraph", "a\n###\nb", {Paragraph{{"a"}}, Paragraph{{"b"}}}},
      {"paragraph keeps lines", "one\n  two", {Paragraph{{"one", "  two"}}}},
      {"crlf like lf", "a\r\nb\r\n\r\n- c\r\n", {Paragraph{{"a", "b"}}, BulletList{{"c"}}}},
      {"empty fence", "```\n```", {Code{{}}}},
      {"fence language dropped",
       "```rust\n  let x = 1;\n**y**\n```",
       {Code{{"  let x = 1;", "**y**"}}}},
      {"unclosed fence", "text\n```\na\nb", {Paragraph{{"text"}}, Code{{"a", "b"}}}},
      {"unclosed fence without lines", "text\n```", {Paragraph{{"text"}}}},
      {"single pipe line is code", "| a |", {Code{{"| a |"}}}},
      {"pipes without separator are code", "| a |\n| b |", {Code{{"| a |", "| b |"}}}},
      {"table",
       "| h1 | h2 |\n|---|---|\n| a | b |\n| c |",
       {Table{{"h1", "h2"}, {{"a", "b"}, {"c"}}}}},
      {"dash word is plain", "-word", {Paragraph{{"-word"}}}},
      {"asterisk bullet", "* item", {BulletList{{"item"}}}},
      {"decimal number is numbered", "3.14 is pi", {NumberedList{{"14 is pi"}}}},
      {"numbered lists split by blank", "1. a\n\n2. b", {NumberedList{{"a"}}, NumberedList{{"b"}}}},
      {"bullets then numbers", "- a\n- b\n1. c", {BulletList{{"a", "b"}}, NumberedList{{"c"}}}},
      {"plain line ends a list", "- a\nafter", {BulletList{{"a"}}, Paragraph{{"after"}}}},
      {"table ends at a plain line", "| x |\nnext", {Code{{"| x |"}}, Paragraph{{"next"}}}},
  };
  for (const ParseCase& c : cases) {
    // Whole vectors are compared, so an extra block, a lost block or a changed order fails the row
    // as surely as wrong text.
    EXPECT_EQ(parse_chat_blocks(c.content), c.blocks) << c.name;
  }
}

}  // namespace
}  // namespace vy::app
