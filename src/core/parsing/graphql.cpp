#include "core/parsing/graphql.h"

#include <algorithm>
#include <string>

#include "core/parsing/internal/common.h"
#include "core/parsing/internal/line_scan.h"
#include "core/support/unicode.h"

namespace vy {
namespace {

enum class Block { Outside, Query, Mutation, Subscription, Type, Interface, Input, Enum };

// What a line leaves open for the lines after it: a """ description, or an argument list (or a
// directive's) whose ")" is still to come. Lines inside either give nothing.
struct OpenText {
  bool block_string = false;
  size_t parens = 0;
};

constexpr std::string_view kBlockQuote = R"(""")";

// The offset just past the """ that closes a block string, searched from `from`; npos when the
// line does not close it. \""" is an escaped quote, not the end.
size_t block_string_end(std::string_view line, size_t from) {
  for (size_t at = line.find(kBlockQuote, from); at != std::string_view::npos;
       at = line.find(kBlockQuote, at + 1)) {
    if (at == 0 || line[at - 1] != '\\') return at + kBlockQuote.size();
  }
  return std::string_view::npos;
}

// The offset just past the quote that closes a "…" string opened before `from`; npos when the
// line ends first (such a string cannot span lines).
size_t string_end(std::string_view line, size_t from) {
  for (size_t at = from; at < line.size(); ++at) {
    if (line[at] == '\\') {
      ++at;
    } else if (line[at] == '"') {
      return at + 1;
    }
  }
  return std::string_view::npos;
}

// The line without the description that opens it (a """ block, or a "…" string), or, when the
// description lasts to its end or beyond, none. A line that goes on inside a block string from the
// lines before it is treated the same way.
std::optional<std::string_view> after_descriptions(std::string_view line, OpenText& open) {
  size_t at = 0;
  if (open.block_string) {
    at = block_string_end(line, 0);
    if (at == std::string_view::npos) return std::nullopt;
    open.block_string = false;
  }
  for (std::string_view rest = trim_white_space(line.substr(at));;
       rest = trim_white_space(rest.substr(at))) {
    if (rest.starts_with(kBlockQuote)) {
      at = block_string_end(rest, kBlockQuote.size());
      if (at == std::string_view::npos) {
        open.block_string = true;
        return std::nullopt;
      }
    } else if (rest.starts_with('"')) {
      at = string_end(rest, 1);
      if (at == std::string_view::npos) return std::nullopt;
    } else {
      return rest;
    }
  }
}

// Follows the rest of the line for what it leaves open: parentheses outside strings and comments,
// and a block string that starts and does not end on it.
void follow_open_text(std::string_view text, OpenText& open) {
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '#') return;
    if (c == '(') {
      ++open.parens;
    } else if (c == ')') {
      open.parens -= open.parens > 0;
    } else if (c == '"') {
      const bool block = text.substr(at).starts_with(kBlockQuote);
      const size_t end =
          block ? block_string_end(text, at + kBlockQuote.size()) : string_end(text, at + 1);
      if (end == std::string_view::npos) {
        open.block_string = block;
        return;
      }
      at = end - 1;
    }
  }
}

// The text up to the first White_Space character, "@" or "{".
std::string_view declared_name(std::string_view rest) {
  rest = trim_white_space_start(rest);
  const size_t i = find_white_space_or(rest, 0, "@{");
  return trim_white_space(rest.substr(0, i));
}

// The keyword counts only as a word of its own: `typeName:` and `inputs` are fields.
bool begins_with_keyword(std::string_view text, std::string_view keyword) {
  return text.starts_with(keyword) && text.size() > keyword.size() &&
         find_white_space_or(text, keyword.size()) == keyword.size();
}

const char* root_method(Block block) {
  switch (block) {
    case Block::Query:
      return "QUERY";
    case Block::Mutation:
      return "MUTATION";
    case Block::Subscription:
      return "SUBSCRIPTION";
    default:
      return nullptr;
  }
}

}  // namespace

Result<ParsedFile> parse_graphql(std::string_view text, std::optional<std::string_view>,
                                 ParseDeadline) {
  ParsedFile file;
  Block block = Block::Outside;
  OpenText open;
  uint32_t index = 0;
  for (std::string_view line : split_scanner_lines(text)) {
    const uint32_t line_index = index++;
    const std::optional<std::string_view> rest = after_descriptions(line, open);
    if (!rest) continue;
    const std::string_view t = *rest;
    if (open.parens > 0) {
      follow_open_text(t, open);
      continue;
    }
    if (t.empty() || t.front() == '#') continue;
    if (t.front() == '}') {
      block = Block::Outside;
      continue;
    }
    follow_open_text(t, open);
    bool declared = false;
    for (std::string_view keyword : {"type", "interface", "input", "enum"}) {
      if (!begins_with_keyword(t, keyword)) continue;
      const std::string_view name_text = declared_name(t.substr(keyword.size()));
      if (name_text.empty()) continue;
      declared = true;
      std::string name(name_text);
      if (keyword == "type" && (name == "Query" || name == "Mutation" || name == "Subscription")) {
        block = name == "Query"      ? Block::Query
                : name == "Mutation" ? Block::Mutation
                                     : Block::Subscription;
        break;
      }
      const NodeKindTag tag = keyword == "enum" ? NodeKindTag::Enum : NodeKindTag::Interface;
      block = keyword == "type"        ? Block::Type
              : keyword == "interface" ? Block::Interface
              : keyword == "input"     ? Block::Input
                                       : Block::Enum;
      file.symbols.push_back(
          {name, SymbolCategory::Type, NodeKind::named(tag, name), line_span(line, line_index)});
      break;
    }
    if (declared) continue;
    const char* method = root_method(block);
    if (method == nullptr) continue;
    const std::string_view field = trim_white_space(t.substr(0, t.find_first_of(" (:@")));
    if (field.empty() || field == "schema") continue;
    NodeKind endpoint =
        NodeKind::api_endpoint(method, "/graphql#" + std::string(field), std::string(field));
    std::string key = endpoint_key(endpoint);
    file.symbols.push_back({std::move(key), SymbolCategory::Endpoint, std::move(endpoint),
                            line_span(line, line_index)});
  }
  return file;
}

}  // namespace vy
