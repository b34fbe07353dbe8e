#pragma once
// The Rust parser: use declarations, types, functions, route handlers and the relations between
// them.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/code_model/parsed_file.h"
#include "core/parsing/parse_budget.h"
#include "core/support/result.h"

namespace vy {

inline constexpr std::string_view RUST_SYMBOL_QUERY =
    "\n"
    "(use_declaration) @use\n"
    "(function_item name: (identifier) @fn_name) @fn\n"
    "(struct_item name: (type_identifier) @struct_name) @struct\n"
    "(enum_item name: (type_identifier) @enum_name) @enum\n"
    "(trait_item name: (type_identifier) @trait_name) @trait\n"
    "(impl_item) @impl\n";

Result<ParsedFile> parse_rust(std::string_view text, std::optional<std::string_view> path,
                              ParseDeadline deadline = {});

// (local name, imported name) pairs of one use declaration.
std::vector<std::pair<std::string, std::string>> use_declaration_aliases(std::string_view text);
std::optional<std::pair<std::string, std::string>> expand_rust_use_tree(std::string_view item);

}  // namespace vy
