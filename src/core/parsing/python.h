#pragma once
// Python modules read by a line scanner: imports, functions, classes with their bases, and route
// decorators that make the next function an API endpoint handler.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_model/parsed_file.h"
#include "core/parsing/parse_budget.h"
#include "core/support/result.h"

namespace vy {

// Never fails; the path is not used.
Result<ParsedFile> parse_python(std::string_view text, std::optional<std::string_view> path,
                                ParseDeadline deadline = {});

// Keeps Contains relations and those whose both ends are classes declared in the file, in order.
void filter_python_relations(std::vector<ParsedRelation>& relations,
                             const std::set<std::string, std::less<>>& class_names);

}  // namespace vy
