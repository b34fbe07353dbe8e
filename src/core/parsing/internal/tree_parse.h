#pragma once
// The tree-sitter steps every tree-sitter parser shares: set the grammar and parse the whole text,
// with the error texts that name the step and the language; node texts that are valid UTF-8 only.

#include <optional>
#include <string_view>

#include "core/code_model/graph_model.h"
#include "core/parsing/parse_budget.h"
#include "core/support/result.h"
#include "core/treesitter/ts.h"

namespace vy::parsing_detail {

struct ParsedTree {
  ts::Tree tree;
};

// "failed to set <Language> grammar" (the runtime's reason as cause) or "failed to parse
// <Language>" (with the cause "parse cancelled after its time budget" when the deadline passed).
Result<ParsedTree> parse_tree(const TSLanguage* language, std::string_view language_name,
                              std::string_view text, ParseDeadline deadline = {});

// The text a node covers; none when it is not valid UTF-8 or out of range.
std::optional<std::string_view> node_text(TSNode node, std::string_view text);

// The text of a node's child in `field`; none when the child is missing or its text cannot be
// taken.
std::optional<std::string_view> field_text(TSNode node, std::string_view field,
                                           std::string_view text);

GraphSourceSpan node_span(TSNode node);

}  // namespace vy::parsing_detail
