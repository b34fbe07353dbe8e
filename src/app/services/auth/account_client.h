#pragma once
// The gateway account client: sign-in, registration, token validation, sign-out and the model
// catalogue over HTTP. It keeps no state: every call is given the server URL (and the token where
// it needs one), builds its own client, sends one request and gives a record or an AccountError.
// Calls block the calling thread (run them on a worker) and never retry.
//
// A call that would carry a password or a token over plain http to a host that is not loopback is
// refused before anything is sent. Redirects are not followed and only http and https are spoken
// (the HTTP layer's rules). Every call has a connect and a whole-exchange time limit; running out
// of either reads as "Unable to reach server {server}".

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/services/auth/account_error.h"
#include "app/services/auth/account_records.h"

namespace vy::app {

struct AccountCallLimits {
  std::chrono::milliseconds connect{std::chrono::seconds(10)};
  // From connecting to the last byte of the answer.
  std::chrono::milliseconds total{std::chrono::seconds(60)};
};

// The transfer settings of one call; nothing is shared between calls.
struct AccountHttpClient {
  AccountCallLimits limits;
};

// An answer of the gateway: its status and its body, or why the body could not be read.
struct GatewayResponse {
  long status = 0;
  std::optional<std::string> body;  // nullopt: the body broke off
  Error body_error;                 // why, when body is nullopt

  bool is_success() const { return status >= 200 && status <= 299; }
};

AccountResult<AccountHttpClient> build_http_client(const AccountCallLimits& limits = {});

// The absolute URL of an endpoint below the server URL (normalised first): the server's own path is
// kept and `path` (leading "/" dropped) follows it. "Server URL is empty", "Invalid server URL:
// {e}" or "Invalid path: {e}".
AccountResult<std::string> server_endpoint_url(std::string_view server_url, std::string_view path);

// The error text of a refused request; never fails. A blank body gives "HTTP {status}"; a JSON
// object's non-blank `error` (else `message`) gives that text trimmed; anything else gives the
// whole body as received.
std::string read_error_message(const GatewayResponse& response);

// The record of a 2xx answer ("Invalid JSON response" with the read or parse error as its cause),
// or the ApiHttpError of any other status.
template <typename T>
AccountResult<T> read_auth_response(const GatewayResponse& response);

extern template AccountResult<AuthResponse> read_auth_response(const GatewayResponse&);
extern template AccountResult<AuthUser> read_auth_response(const GatewayResponse&);
extern template AccountResult<AllowedModelsResponse> read_auth_response(const GatewayResponse&);

// POST /auth/login with {"email", "password"}, both exactly as given.
AccountResult<AuthResponse> login(std::string_view server_url, std::string_view email,
                                  std::string_view password, const AccountCallLimits& limits = {},
                                  std::stop_token stop = {});
// POST /auth/register with {"email", "password", "invite_code"}.
AccountResult<AuthResponse> register_account(std::string_view server_url, std::string_view email,
                                             std::string_view password,
                                             std::string_view invite_code,
                                             const AccountCallLimits& limits = {},
                                             std::stop_token stop = {});
// GET /auth/validate with "Authorization: Bearer {token}".
AccountResult<AuthUser> validate_token(std::string_view server_url, std::string_view token,
                                       const AccountCallLimits& limits = {},
                                       std::stop_token stop = {});
// POST /auth/logout with the token and no body; 2xx and 401 both succeed.
AccountResult<void> logout(std::string_view server_url, std::string_view token,
                           const AccountCallLimits& limits = {}, std::stop_token stop = {});
// GET /api/models with the token.
AccountResult<AllowedModelsResponse> list_allowed_models(std::string_view server_url,
                                                         std::string_view token,
                                                         const AccountCallLimits& limits = {},
                                                         std::stop_token stop = {});

}  // namespace vy::app
