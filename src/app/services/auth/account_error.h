#pragma once
// The errors of the gateway account calls. Each is a text with the chain of causes behind it (the
// user is shown the outermost text alone), or an ApiHttpError: a request the server answered with a
// status outside 200-299, recognisable with its status.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/support/result.h"

namespace vy::app {

struct ApiHttpError {
  std::uint16_t status = 0;
  std::string message;  // from the answer's body (read_error_message); the whole display text
  friend bool operator==(const ApiHttpError&, const ApiHttpError&) = default;
};

class AccountError {
 public:
  AccountError(Error error) : error_(std::move(error)) {}  // NOLINT: errors convert implicitly
  AccountError(ApiHttpError http)                          // NOLINT
      : error_(http.message), http_(std::move(http)) {}

  // The outermost text, without causes.
  const std::string& display_text() const { return error_.message(); }
  // The text and its causes, outermost first.
  const Error& error() const { return error_; }
  // The ApiHttpError, when this is one.
  const ApiHttpError* api_http_error() const { return http_ ? &*http_ : nullptr; }

 private:
  Error error_;
  std::optional<ApiHttpError> http_;
};

template <typename T>
using AccountResult = std::expected<T, AccountError>;

// Whether the error means the token was refused: an ApiHttpError of status 401 or 403 (its text is
// not looked at), or any other error whose outermost text holds "invalid token", "missing
// authorization" or "invalid authorization" in any ASCII letter case.
bool is_unauthorized_error(const AccountError& error);

}  // namespace vy::app
