#pragma once
// Calls of the project's own server API from client code: fetch('/api/users'),
// axios.post('/api/x'), gRPC-shaped paths and GraphQL documents sent to /graphql, as (caller,
// endpoint key) pairs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "core/parsing/typescript/internal/declarations.h"
#include "core/parsing/typescript/internal/syntax.h"

namespace vy::typescript {

std::optional<std::string> find_property_string(std::string_view text, std::string_view name);
bool is_rpc_path(std::string_view text);

namespace client_detail {
// The endpoint key a call expression sends to; none when it is not an API call. `function` and
// `arguments` are the call's fields (null when missing).
std::optional<std::string> client_call_key(TSNode function, TSNode arguments,
                                           const syntax::Source& source);
}  // namespace client_detail

}  // namespace vy::typescript
