#pragma once
// Calls of the project's own server API from client code: fetch('/api/users'),
// axios.post('/api/x'), gRPC-shaped paths and GraphQL documents sent to /graphql, as (caller,
// endpoint key) pairs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "core/parsing/ts_declarations.h"
#include "core/parsing/ts_syntax.h"

namespace vy {

// (caller, endpoint key) pairs, each once, in no defined order. The caller is the enclosing
// function (enclosing_function_name).
std::vector<NamePair> collect_client_api_calls(TSNode root, const ts_syntax::Source& source);

std::optional<std::string> find_property_string(std::string_view text, std::string_view name);
bool is_rpc_path(std::string_view text);

namespace ts_client_detail {
// The endpoint key a call expression sends to; none when it is not an API call.
std::optional<std::string> client_call_key(TSNode call, const ts_syntax::Source& source);
}  // namespace ts_client_detail

}  // namespace vy
