#pragma once
// Checks made before a request goes out: only absolute http and https URLs, a method that is an
// HTTP token, header names that are tokens, and header values without control characters (tab
// allowed), so a token or key cannot smuggle extra header lines into the request.

#include "core/net/http_error.h"
#include "core/net/http_message.h"

#include <expected>

namespace vy::net {

std::expected<void, HttpError> check_request(const HttpRequest& request);

// True when `value` holds a byte 0-8, 10-31 or 127; bytes 128 and above are allowed.
bool header_value_has_control_characters(std::string_view value);

}  // namespace vy::net
