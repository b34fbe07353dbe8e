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
  std::size_t i = 0;
  while (i < t.size() && is_ascii_digit(t[i])) ++i;
  return i > 0 && i < t.size() && t[i] == '.';
}

bool is_bullet_line(std::string_view t) {
  return t.starts_with("- ") || t.starts_with("* ");
}

class BlockParser {
 public:
  void line(std::string_view raw) {
    const std::string_view t = trim_white_space(raw);
    if (t.starts_with("```")) {
      if (!in_code_) {
        flush_paragraph();
        flush_table_block(blocks_, table_);
        flush_list();
        in_code_ = true;
      } else {
        blocks_.push_back(chat_blocks::Code{std::move(code_)});
        code_.clear();
        in_code_ = false;
      }
      return;
    }
    if (in_code_) {
      code_.emplace_back(raw);
      return;
    }
    if (t.empty()) {
      flush_all();
      return;
    }
    if (t.front() == '|') {
      flush_paragraph();
      flush_list();
      table_.emplace_back(raw);
      return;
    }
    if (t.front() == '#') {
      flush_all();
      std::size_t level = 0;
      while (level < t.size() && t[level] == '#') ++level;
      const std::string_view heading = trim_white_space(t.substr(level));
      if (!heading.empty()) blocks_.push_back(chat_blocks::Heading{std::string(heading), level});
      return;
    }
    const bool bullet = is_bullet_line(t);
    if (bullet || is_numbered_line(t)) {
      flush_paragraph();
      flush_table_block(blocks_, table_);
      if (!list_.empty() && numbered_ == bullet) flush_list();
      list_.emplace_back(raw);
      numbered_ = !bullet;
      return;
    }
    flush_table_block(blocks_, table_);
    flush_list();
    paragraph_.emplace_back(raw);
  }

  std::vector<ChatBlock> finish() {
    if (in_code_ && !code_.empty()) blocks_.push_back(chat_blocks::Code{std::move(code_)});
    flush_all();
    return std::move(blocks_);
  }

 private:
  void flush_paragraph() {
    if (paragraph_.empty()) return;
    blocks_.push_back(chat_blocks::Paragraph{std::move(paragraph_)});
    paragraph_.clear();
  }
  void flush_list() { flush_line_block(blocks_, list_, numbered_); }
  void flush_all() {
    flush_paragraph();
    flush_table_block(blocks_, table_);
    flush_list();
  }

  std::vector<ChatBlock> blocks_;
  std::vector<std::string> paragraph_, list_, table_, code_;
  bool numbered_ = false;
  bool in_code_ = false;
};

}  // namespace

std::vector<ChatBlock> parse_chat_blocks(std::string_view raw) {
  std::string content;
  content.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    content.push_back(raw[i]);
  }
  BlockParser parser;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = std::string_view(content).substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    parser.line(line);
    start = end + 1;
  }
  return parser.finish();
}

}  // namespace vy::app
