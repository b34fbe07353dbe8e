#pragma once
// The JavaScript, TypeScript and TSX parsers.

#include <optional>
#include <string_view>

#include <tree_sitter/api.h>

#include "core/code_model/parsed_file.h"
#include "core/parsing/parse_budget.h"
#include "core/support/result.h"

namespace vy::typescript {

// TypeScript with `tsx` off, TSX with it on.
Result<ParsedFile> parse_typescript(std::string_view text, std::optional<std::string_view> path,
                                    bool tsx, ParseDeadline deadline = {});
// parse_typescript with the file's module summary (parse_typescript_imports of the same text) in
// `module_summary`, both read in one walk of one tree: what the registry's TypeScript and TSX
// entries give.
Result<ParsedFile> parse_typescript_module(std::string_view text,
                                           std::optional<std::string_view> path, bool tsx,
                                           ParseDeadline deadline = {});

Result<ParsedFile> parse_javascript(std::string_view text, std::optional<std::string_view> path,
                                    ParseDeadline deadline = {});

// Whether the node or any node below it is JSX (a kind starting "jsx_").
bool contains_jsx(TSNode node);

}  // namespace vy::typescript
