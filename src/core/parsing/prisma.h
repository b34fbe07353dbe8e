#pragma once
// Prisma schemas read by a line scanner: models as database models and fields that name another
// model of the same file as references between them.

#include <optional>
#include <string_view>

#include "core/code_model/parsed_file.h"
#include "core/parsing/parse_budget.h"
#include "core/support/result.h"

namespace vy {

// Never fails; the path is not used.
Result<ParsedFile> parse_prisma(std::string_view text, std::optional<std::string_view> path,
                                ParseDeadline deadline = {});

}  // namespace vy
