/*
 * Builds endpoint keys, measures scanned lines and tests or extracts small pieces of text. The
 * functions hold no state, and those that can find nothing return an empty optional.
 */
#include "core/parsing/internal/common.h"

#include "core/support/unicode.h"

namespace vy {

namespace {
bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
}  // namespace

// The method and text go in untrimmed, unlike in endpoint_key_from_parts, so the two agree only
// when the node's parts carry no surrounding white space.
std::string endpoint_key(const NodeKind& kind) {
  if (kind.tag != NodeKindTag::ApiEndpoint) return "endpoint";
  if (kind.method()) return *kind.method() + " " + kind.text;
  return kind.text;
}

std::string endpoint_key_from_parts(std::optional<std::string_view> method, std::string_view path) {
  std::string_view trimmed_path = trim_white_space(path);
  if (method) {
    std::string_view trimmed_method = trim_white_space(*method);
    if (!trimmed_method.empty()) {
      std::string key(trimmed_method);
      key += ' ';
      key += trimmed_path;
      return key;
    }
  }
  return std::string(trimmed_path);
}

std::optional<GraphSourceSpan> line_span(std::string_view line, uint32_t line_index) {
  std::string_view rest = trim_white_space_start(line);
  if (rest.empty()) return std::nullopt;
  size_t start = line.size() - rest.size();
  // Both columns are byte offsets into the untrimmed line: two spaces, "ab" and one space give
  // start 5 - 3 = 2 and end 4.
  size_t end = trim_white_space_end(line).size();
  return GraphSourceSpan{line_index, static_cast<uint32_t>(start), line_index,
                         static_cast<uint32_t>(end)};
}

bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  if (!is_ascii_letter(text[0]) && text[0] != '_') return false;
  for (char c : text.substr(1)) {
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_') return false;
  }
  return true;
}

std::optional<std::string> first_string_literal(std::string_view text) {
  size_t open = text.find_first_of("\"'`");
  if (open == std::string_view::npos) return std::nullopt;
  char quote = text[open];
  std::string content;
  for (size_t i = open + 1; i < text.size(); ++i) {
    char c = text[i];
    // The backslash is dropped and the next byte kept, so an escaped quote does not close the
    // literal; a backslash as the last byte leaves it unclosed.
    if (c == '\\' && quote != '`') {
      if (i + 1 >= text.size()) return std::nullopt;
      content += text[++i];
      continue;
    }
    if (c == quote) {
      if (quote == '`' && content.find("${") != std::string::npos) return std::nullopt;
      return content;
    }
    content += c;
  }
  return std::nullopt;
}

}  // namespace vy
