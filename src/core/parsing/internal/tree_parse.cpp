#include "core/parsing/internal/tree_parse.h"

#include <string>

#include "core/code_model/graph_model.h"
#include "core/support/unicode.h"

namespace vy::parsing_detail {

ParsedTree::ParsedTree() : arena(std::make_unique<ts::ParseArena>()) {}

ParsedTree::~ParsedTree() {
  // The tree lies wholly in the arena, which drops it at once: walking it to free each node would
  // only cost time. The parser is deleted as usual (its own blocks are the arena's, so freeing them
  // costs nothing) because deleting it also ends a grammar's external scanner, whose state the
  // scanner may have taken from malloc.
  if (!arena) return;
  (void)tree.release();
}

Error parse_cancelled_error(std::string_view language_name) {
  return Error("failed to parse " + std::string(language_name),
               Error("parse cancelled after its time budget"));
}

Result<ParsedTree> parse_tree(const TSLanguage* language, std::string_view language_name,
                              std::string_view text, ParseDeadline deadline) {
  ParsedTree parsed;
  ts::Parser& parser = parsed.parser;
  if (!parser.set_language(language)) {
    return fail(Error("failed to set " + std::string(language_name) + " grammar",
                      Error("incompatible language version " +
                            std::to_string(ts_language_abi_version(language)))));
  }
  if (deadline.unlimited()) {
    parsed.tree = parser.parse(text);
  } else {
    TSParseOptions options{};
    options.payload = &deadline;
    options.progress_callback = [](TSParseState* state) {
      return static_cast<const ParseDeadline*>(state->payload)->passed();
    };
    parsed.tree = parser.parse(text, options);
  }
  if (!parsed.tree) {
    if (deadline.passed()) return fail(parse_cancelled_error(language_name));
    return fail("failed to parse " + std::string(language_name));
  }
  return parsed;
}

std::optional<std::string_view> node_text(TSNode node, std::string_view text) {
  uint32_t start = ts_node_start_byte(node);
  uint32_t end = ts_node_end_byte(node);
  if (start > end || end > text.size()) return std::nullopt;
  std::string_view slice = text.substr(start, end - start);
  if (!is_valid_utf8(slice)) return std::nullopt;
  return slice;
}

std::optional<std::string_view> field_text(TSNode node, std::string_view field,
                                           std::string_view text) {
  TSNode child =
      ts_node_child_by_field_name(node, field.data(), static_cast<uint32_t>(field.size()));
  if (ts_node_is_null(child)) return std::nullopt;
  return node_text(child, text);
}

GraphSourceSpan node_span(TSNode node) {
  TSPoint start = ts_node_start_point(node);
  TSPoint end = ts_node_end_point(node);
  return GraphSourceSpan{start.row, start.column, end.row, end.column};
}

}  // namespace vy::parsing_detail
