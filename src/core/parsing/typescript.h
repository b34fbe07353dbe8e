#pragma once
// The JavaScript, TypeScript and TSX parsers.

#include <optional>
#include <string_view>

#include <tree_sitter/api.h>

#include "core/parsing/parsed_file.h"
#include "core/parsing/ts_module_summary.h"
#include "core/support/result.h"

namespace vy {

// TypeScript with `tsx` off, TSX with it on; both registry entries share this parser.
Result<ParsedFile> parse_typescript(std::string_view text, std::optional<std::string_view> path,
                                    bool tsx);
// parse_typescript and parse_typescript_imports from one parse of `text`: the same file, and the
// same summary (or its error), as the two calls give.
struct TypeScriptParse {
  ParsedFile file;
  Result<TsModuleSummary> module_summary;
};
Result<TypeScriptParse> parse_typescript_with_summary(std::string_view text,
                                                      std::optional<std::string_view> path,
                                                      bool tsx);

Result<ParsedFile> parse_javascript(std::string_view text, std::optional<std::string_view> path);

// Whether the node or any node below it is JSX (a kind starting "jsx_").
bool contains_jsx(TSNode node);

}  // namespace vy
