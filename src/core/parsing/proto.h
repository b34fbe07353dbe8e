#pragma once
// Protocol Buffers schemas read by a line scanner: messages, enums, rpc methods as endpoints, and
// the references of fields and methods to types declared in the same file.

#include <optional>
#include <string>
#include <string_view>

#include "core/code_model/parsed_file.h"
#include "core/parsing/parse_budget.h"
#include "core/support/result.h"

namespace vy {

// Never fails; the path is not used.
Result<ParsedFile> parse_proto(std::string_view text, std::optional<std::string_view> path,
                               ParseDeadline deadline = {});

// The name declared after `keyword` at the start of `line` (no space is required after the
// keyword).
std::optional<std::string> proto_declaration_name(std::string_view line, std::string_view keyword);

// A type text without its package: ".google.protobuf.Timestamp" gives "Timestamp".
std::string proto_type_name(std::string_view type_text);

}  // namespace vy
