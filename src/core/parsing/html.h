#pragma once
// The HTML parser: a tree-sitter parse as a gate, then one forward scan over the start tags.

#include <optional>
#include <string_view>

#include "core/code_model/parsed_file.h"
#include "core/parsing/parse_budget.h"
#include "core/support/result.h"

namespace vy {

Result<ParsedFile> parse_html(std::string_view text, std::optional<std::string_view> path,
                              ParseDeadline deadline = {});

}  // namespace vy
