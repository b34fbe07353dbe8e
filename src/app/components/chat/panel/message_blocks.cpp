/*
 * Splits a message body into blocks by looking at how each trimmed line starts. The whole-text
 * function cuts at line feeds and feeds one parser, which gathers raw lines per block kind and
 * emits a block once a later line closes it. The end of the text must be signalled too, or the
 * last open block stays in the parser.
 */
#include "app/components/chat/panel/message_blocks.h"

#include <string>

#include "app/components/chat/text_shaping/chat_text_shaping.h"
#include "core/support/unicode.h"

namespace vy::app {
namespace {

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// One or more digits directly followed by '.'.
bool is_numbered_line(std::string_view t) {
  // "12. x" stops at i = 2 on the '.', so it matches; "12" runs off the end and does not.
  std::size_t i = 0;
  while (i < t.size() && is_ascii_digit(t[i])) ++i;
  return i > 0 && i < t.size() && t[i] == '.';
}

bool is_bullet_line(std::string_view t) {
  return t.starts_with("- ") || t.starts_with("* ");
}

}  // namespace

void ChatBlockParser::line(std::string_view raw, std::vector<ChatBlock>& out) {
  const std::string_view t = trim_white_space(raw);
  // Text after the backticks, as in "```cpp", is not kept, and inside a fence such a line closes
  // it.
  if (t.starts_with("```")) {
    if (!in_code_) {
      flush_paragraph(out);
      flush_table_block(out, table_);
      flush_list(out);
      in_code_ = true;
    } else {
      out.push_back(chat_blocks::Code{std::move(code_)});
      code_.clear();
      in_code_ = false;
    }
    return;
  }
  // Tested before the blank, '|' and '#' cases so that such lines stay code; the raw line keeps
  // its indentation.
  if (in_code_) {
    code_.emplace_back(raw);
    return;
  }
  if (t.empty()) {
    flush_all(out);
    return;
  }
  if (t.front() == '|') {
    flush_paragraph(out);
    flush_list(out);
    table_.emplace_back(raw);
    return;
  }
  if (t.front() == '#') {
    flush_all(out);
    std::size_t level = 0;
    while (level < t.size() && t[level] == '#') ++level;
    const std::string_view heading = trim_white_space(t.substr(level));
    // "## Plan" gives level 2 and "Plan"; a bare "##" only closes the open blocks.
    if (!heading.empty()) out.push_back(chat_blocks::Heading{std::string(heading), level});
    return;
  }
  const bool bullet = is_bullet_line(t);
  if (bullet || is_numbered_line(t)) {
    flush_paragraph(out);
    flush_table_block(out, table_);
    // True when the marker kind switches: "- b" after "1. a" starts a second list.
    if (!list_.empty() && numbered_ == bullet) flush_list(out);
    list_.emplace_back(raw);
    numbered_ = !bullet;
    return;
  }
  flush_table_block(out, table_);
  flush_list(out);
  paragraph_.emplace_back(raw);
}

void ChatBlockParser::finish(std::vector<ChatBlock>& out) {
  // An unclosed fence still yields its lines, but no block if it has none.
  if (in_code_ && !code_.empty()) out.push_back(chat_blocks::Code{std::move(code_)});
  code_.clear();
  in_code_ = false;
  flush_all(out);
}

void ChatBlockParser::flush_paragraph(std::vector<ChatBlock>& out) {
  if (paragraph_.empty()) return;
  out.push_back(chat_blocks::Paragraph{std::move(paragraph_)});
  paragraph_.clear();
}

void ChatBlockParser::flush_list(std::vector<ChatBlock>& out) {
  flush_line_block(out, list_, numbered_);
}

void ChatBlockParser::flush_all(std::vector<ChatBlock>& out) {
  flush_paragraph(out);
  flush_table_block(out, table_);
  flush_list(out);
}

std::string_view chat_text_line(std::string_view segment, bool ended) {
  // "a\r\r" becomes "a" when ended, "a\r" otherwise.
  if (ended && segment.ends_with('\r')) segment.remove_suffix(1);
  if (segment.ends_with('\r')) segment.remove_suffix(1);
  return segment;
}

std::vector<ChatBlock> parse_chat_blocks(std::string_view content) {
  std::vector<ChatBlock> blocks;
  ChatBlockParser parser;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = content.size();
    parser.line(chat_text_line(content.substr(start, end - start), ended), blocks);
    // A final line feed adds no empty line: "a\n" feeds only "a".
    start = end + 1;
  }
  parser.finish(blocks);
  return blocks;
}

}  // namespace vy::app
