#pragma once
// Reads a response body as one JSON value. A body that is not JSON (an empty one included) fails
// with a Decode error, "error decoding response body", whose detail is the parser's text.

#include <expected>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/net/http_error.h"

namespace vy::net {

std::expected<nlohmann::json, HttpError> decode_json_body(std::string_view body);
// Keeps the members of objects in the order received (a repeated key keeps its first place and
// takes the last value).
std::expected<nlohmann::ordered_json, HttpError> decode_ordered_json_body(std::string_view body);

}  // namespace vy::net
