#pragma once
// GraphQL schema files read by a line scanner: object, interface, input and enum types, and the
// fields of the root types as endpoints keyed like the client-side GraphQL calls.

#include <optional>
#include <string_view>

#include "core/code_model/parsed_file.h"
#include "core/parsing/parse_budget.h"
#include "core/support/result.h"

namespace vy {

// Never fails; the path is not used.
Result<ParsedFile> parse_graphql(std::string_view text, std::optional<std::string_view> path,
                                 ParseDeadline deadline = {});

}  // namespace vy
