#include "core/parsing/graphql.h"

#include <algorithm>
#include <string>

#include "core/parsing/internal/common.h"
#include "core/parsing/internal/line_scan.h"
#include "core/support/unicode.h"

namespace vy {
namespace {

enum class Block { Outside, Query, Mutation, Subscription, Type, Interface, Input, Enum };

// The text up to the first White_Space character, "@" or "{".
std::string_view declared_name(std::string_view rest) {
  rest = trim_white_space_start(rest);
  const size_t i = find_white_space_or(rest, 0, "@{");
  return trim_white_space(rest.substr(0, i));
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
  uint32_t index = 0;
  for (std::string_view line : split_scanner_lines(text)) {
    const uint32_t line_index = index++;
    const std::string_view t = trim_white_space(line);
    if (t.empty() || t.front() == '#') continue;
    if (t.front() == '}') {
      block = Block::Outside;
      continue;
    }
    bool declared = false;
    for (std::string_view keyword : {"type", "interface", "input", "enum"}) {
      if (!t.starts_with(keyword)) continue;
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
