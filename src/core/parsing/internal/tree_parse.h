#pragma once
// The tree-sitter steps every tree-sitter parser shares: set the grammar and parse the whole text,
// with the error texts that name the step and the language; node texts that are valid UTF-8 only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "core/code_model/graph_model.h"
#include "core/parsing/parse_budget.h"
#include "core/support/result.h"
#include "core/treesitter/parse_arena.h"
#include "core/treesitter/ts.h"

namespace vy::parsing_detail {

// A tree with the parser that made it, both in an arena of their own that goes when the tree does
// (so the tree is dropped on the thread that parsed it, and trees of one thread go in the reverse
// order of their parses).
struct ParsedTree {
  ParsedTree();
  ~ParsedTree();
  ParsedTree(ParsedTree&&) noexcept = default;
  ParsedTree& operator=(ParsedTree&&) = delete;

  std::unique_ptr<ts::ParseArena> arena;  // first: goes last
  ts::Parser parser;
  ts::Tree tree;
};

// "failed to set <Language> grammar" (the runtime's reason as cause) or "failed to parse
// <Language>" (with the cause "parse cancelled after its time budget" when the deadline passed).
Result<ParsedTree> parse_tree(const TSLanguage* language, std::string_view language_name,
                              std::string_view text, ParseDeadline deadline = {});

// "failed to parse <Language>" with the cause "parse cancelled after its time budget".
Error parse_cancelled_error(std::string_view language_name);

// In-progress matches a query cursor keeps at most. The symbol queries' patterns each end within
// one node and its direct children, so real files never come near it; text no file holds (a
// hundred thousand unclosed brackets) would otherwise keep a match in progress per open node.
inline constexpr uint32_t kQueryMatchLimit = 256;

// Calls `on_match(const TSQueryMatch&)` with each match of `query` below `root`, in order, while
// `deadline` has not passed: the cursor's walk checks the deadline as it goes, so a tree whose
// walk costs more than its parse still ends in time. parse_cancelled_error when it passed before
// the last match.
template <class OnMatch>
Status for_each_query_match(const ts::Query& query, TSNode root, std::string_view language_name,
                            ParseDeadline deadline, OnMatch&& on_match) {
  struct Watch {
    ParseDeadline deadline;
    bool halted = false;
  } watch{deadline};
  ts::QueryCursor cursor;
  cursor.set_match_limit(kQueryMatchLimit);
  TSQueryCursorOptions options{};
  options.payload = &watch;
  options.progress_callback = [](TSQueryCursorState* state) {
    auto* watched = static_cast<Watch*>(state->payload);
    watched->halted = watched->halted || watched->deadline.passed();
    return watched->halted;
  };
  cursor.exec(query, root, options);
  TSQueryMatch match;
  while (!watch.halted && cursor.next_match(&match)) {
    on_match(static_cast<const TSQueryMatch&>(match));
  }
  if (watch.halted) return fail(parse_cancelled_error(language_name));
  return ok();
}

// The text a node covers; none when it is not valid UTF-8 or out of range.
std::optional<std::string_view> node_text(TSNode node, std::string_view text);

// The text of a node's child in `field`; none when the child is missing or its text cannot be
// taken.
std::optional<std::string_view> field_text(TSNode node, std::string_view field,
                                           std::string_view text);

GraphSourceSpan node_span(TSNode node);

}  // namespace vy::parsing_detail
