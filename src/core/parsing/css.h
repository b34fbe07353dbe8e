#pragma once
// The CSS parser: a tree-sitter parse as a gate, then scans for @import lines and rule selectors.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_model/parsed_file.h"
#include "core/parsing/parse_budget.h"
#include "core/support/result.h"

namespace vy {

Result<ParsedFile> parse_css(std::string_view text, std::optional<std::string_view> path,
                             ParseDeadline deadline = {});

// Class, id and custom-element names of one rule's selector text, sorted without duplicates.
std::vector<std::string> collect_selector_names(std::string_view selector_text);

}  // namespace vy
