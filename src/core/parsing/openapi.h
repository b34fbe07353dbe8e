#pragma once
// OpenAPI (Swagger) documents in JSON or YAML: every operation under "paths" becomes an API
// endpoint.

#include <optional>
#include <string_view>

#include "core/code_model/parsed_file.h"
#include "core/parsing/parse_budget.h"
#include "core/support/result.h"

namespace vy {

// The reader is chosen by the path's extension (json, yaml/yml, otherwise JSON then YAML). Fails
// with "invalid openapi json", "invalid openapi yaml" or "invalid openapi document", the reader's
// error as cause.
Result<ParsedFile> parse_openapi(std::string_view text, std::optional<std::string_view> path,
                                 ParseDeadline deadline = {});

}  // namespace vy
