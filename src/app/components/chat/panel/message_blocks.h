#pragma once
// The line parser that splits an assistant message body into blocks (headings, paragraphs, lists,
// tables and fenced code). Pure: the blocks hold the text as written; clean-up happens at drawing.

#include <string>
#include <string_view>
#include <vector>

#include "app/components/chat/text_shaping/chat_blocks.h"

namespace vy::app {

std::vector<ChatBlock> parse_chat_blocks(std::string_view content);

// A piece of the text between line feeds as the parser reads it: the CR of a CR LF, then one more
// trailing CR, dropped. `ended`: a line feed follows it.
std::string_view chat_text_line(std::string_view segment, bool ended);

// The same parser fed one line at a time, so a text that grows at its end is parsed once: a block
// goes to `out` as soon as a later line closes it; what is still open (a paragraph, list, table or
// fence) waits in the parser. A copy can be finished while the original goes on.
class ChatBlockParser {
 public:
  // One line, without its line end.
  void line(std::string_view raw, std::vector<ChatBlock>& out);
  // The end of the text: the open block, if any.
  void finish(std::vector<ChatBlock>& out);

 private:
  void flush_paragraph(std::vector<ChatBlock>& out);
  void flush_list(std::vector<ChatBlock>& out);
  void flush_all(std::vector<ChatBlock>& out);

  std::vector<std::string> paragraph_, list_, table_, code_;
  bool numbered_ = false;
  bool in_code_ = false;
};

}  // namespace vy::app
