#pragma once
// Small functions shared by several parsers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/code_model/graph_model.h"

namespace vy {

// "METHOD path" for an ApiEndpoint with a method, the path alone without one, "endpoint" for other
// kinds.
std::string endpoint_key(const NodeKind& kind);

// The trimmed method, one space and the trimmed path; the trimmed path alone when the method is
// blank.
std::string endpoint_key_from_parts(std::optional<std::string_view> method, std::string_view path);

// The span of a scanned line (given without its terminator): from its first to just past its last
// non-white-space byte. None for a blank line.
std::optional<GraphSourceSpan> line_span(std::string_view line, uint32_t line_index);

// ASCII letter or "_" first, then ASCII letters, digits or "_".
bool is_identifier(std::string_view text);

// The content of the first string literal ("...", '...' or `...`) of a text; none when it is
// unclosed or a template with a substitution. Later literals are never looked at.
std::optional<std::string> first_string_literal(std::string_view text);

}  // namespace vy
