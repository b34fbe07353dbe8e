/*
 * Turns each account operation into one blocking HTTP exchange with the gateway, and the answer
 * into a typed record or an error. An operation describes its request in a CallSpec; `exchange`
 * checks it, sends it and returns a GatewayResponse, whatever the status. `read_auth_response`
 * then judges the status first and parses the body second. Sign-out takes the response from
 * `exchange` directly, because it expects no record.
 */
#include "app/services/auth/account_client.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/services/auth/curl_url.h"
#include "app/state/app_state.h"
#include "core/net/credential_transport.h"
#include "core/net/http_client.h"
#include "core/support/unicode.h"

namespace vy::app {
namespace {

// The views point into the caller's arguments, so a spec must not outlive the call that made it.
// `carries_credential` is separate from `token` because login and registration carry a password in
// the body and have no token; a new call has to set it itself.
struct CallSpec {
  std::string_view method;
  std::string_view path;
  std::optional<std::string_view> token;       // sent as "Bearer {token}"
  std::optional<nlohmann::ordered_json> body;  // sent as compact JSON
  bool carries_credential = false;
};

// Fails only when no usable status came back; a 404 or 500 is a normal return value here, and the
// caller decides what it means.
AccountResult<GatewayResponse> exchange(std::string_view server_url, const CallSpec& spec,
                                        const AccountCallLimits& limits, std::stop_token stop) {
  // `server_endpoint_url` normalises again for itself; this copy is kept for the "Unable to reach
  // server" text.
  const std::string server = normalize_server_url(server_url);
  if (server.empty()) return std::unexpected(Error("Server URL is empty"));
  auto client = build_http_client(limits);
  if (!client) return std::unexpected(client.error());
  auto endpoint = server_endpoint_url(server, spec.path);
  if (!endpoint) return std::unexpected(endpoint.error());
  // Checked on the resolved endpoint, the URL that is really sent to, and before the token or body
  // is put into a request. It must also stay above the move of `*endpoint` below.
  if (spec.carries_credential) {
    if (auto allowed = net::check_credential_transport(*endpoint); !allowed) {
      return std::unexpected(allowed.error());
    }
  }

  net::HttpRequest request;
  request.method = std::string(spec.method);
  request.url = std::move(*endpoint);
  if (spec.token) request.set_header("Authorization", "Bearer " + std::string(*spec.token));
  if (spec.body) request.set_json_body(*spec.body);
  request.connect_timeout = client->limits.connect;
  request.total_timeout = client->limits.total;

  auto sent = net::http_send(request, stop);
  if (!sent) {
    const net::HttpError& error = sent.error();
    // The status is kept because it can settle the outcome alone: a 401 with a broken body still
    // reads as "HTTP 401", and counts as success for `logout`. `body` stays nullopt, so a 2xx
    // answer fails later with `body_error` as its cause.
    if (error.during_body && error.status) {
      // The head arrived: an answer whose body cannot be read.
      GatewayResponse response;
      response.status = *error.status;
      response.body_error = error.to_error();
      return response;
    }
    return std::unexpected(Error("Unable to reach server " + server, error.to_error()));
  }
  GatewayResponse response;
  response.status = sent->status;
  response.body = std::move(sent->body);
  return response;
}

// Clamped before narrowing, so an out-of-range status cannot wrap into a plausible one: 70000
// becomes 65535, not 4464, and a negative value becomes 0.
std::uint16_t status_code(long status) {
  return static_cast<std::uint16_t>(std::clamp<long>(status, 0, 65535));
}

template <typename T>
AccountResult<T> call_for(std::string_view server_url, const CallSpec& spec,
                          const AccountCallLimits& limits, std::stop_token stop) {
  auto response = exchange(server_url, spec, limits, std::move(stop));
  if (!response) return std::unexpected(std::move(response.error()));
  return read_auth_response<T>(*response);
}

}  // namespace

AccountResult<AccountHttpClient> build_http_client(const AccountCallLimits& limits) {
  // The HTTP layer holds nothing between transfers, so a client is its settings alone.
  return AccountHttpClient{limits};
}

AccountResult<std::string> server_endpoint_url(std::string_view server_url, std::string_view path) {
  const std::string server = normalize_server_url(server_url);
  if (server.empty()) return std::unexpected(Error("Server URL is empty"));
  CurlUrl url;
  if (auto parsed = url.set(server + "/"); !parsed) {
    return std::unexpected(Error("Invalid server URL: " + parsed.error().message()));
  }
  while (path.starts_with('/')) path.remove_prefix(1);
  // Set on a URL that already holds one, a relative reference is resolved against it.
  if (auto resolved = url.set(path); !resolved) {
    return std::unexpected(Error("Invalid path: " + resolved.error().message()));
  }
  return url.get(CURLUPART_URL);
}

std::string read_error_message(const GatewayResponse& response) {
  // A body that could not be read counts as blank, and lossy decoding lets invalid UTF-8 still
  // yield a message.
  const std::string text = decode_utf8_lossy(response.body.value_or(""));
  if (trim_white_space(text).empty()) return "HTTP " + std::to_string(response.status);
  auto envelope = json::read_text<ErrorEnvelope>(text);
  if (!envelope) return text;
  // Chosen by presence, not content: an `error` held by the envelope hides `message` even if it is
  // blank, and the blank case then falls back to the whole body.
  const std::optional<std::string>& candidate =
      envelope->error ? envelope->error : envelope->message;
  if (!candidate) return text;
  const std::string_view trimmed = trim_white_space(*candidate);
  if (trimmed.empty()) return text;
  // `trimmed` is a view into the local envelope, so the text has to be copied out.
  return std::string(trimmed);
}

template <typename T>
AccountResult<T> read_auth_response(const GatewayResponse& response) {
  // The status comes before the body, so a 500 with an unreadable or non-JSON body is reported as
  // an ApiHttpError with its status, not as invalid JSON.
  if (!response.is_success()) {
    return std::unexpected(
        ApiHttpError{status_code(response.status), read_error_message(response)});
  }
  if (!response.body) return std::unexpected(Error("Invalid JSON response", response.body_error));
  auto record = json::read_text<T>(*response.body);
  if (!record) return std::unexpected(Error("Invalid JSON response", std::move(record.error())));
  return std::move(*record);
}

// The template is defined in this file alone, so other files can link only to these
// instantiations; a new record type needs a line here and its `extern template` in the header.
template AccountResult<AuthResponse> read_auth_response(const GatewayResponse&);
template AccountResult<AuthUser> read_auth_response(const GatewayResponse&);
template AccountResult<AllowedModelsResponse> read_auth_response(const GatewayResponse&);

AccountResult<AuthResponse> login(std::string_view server_url, std::string_view email,
                                  std::string_view password, const AccountCallLimits& limits,
                                  std::stop_token stop) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["email"] = std::string(email);
  body["password"] = std::string(password);
  // The password travels in the body, so the credential flag is true although there is no token.
  const CallSpec spec{"POST", "/auth/login", std::nullopt, std::move(body), true};
  return call_for<AuthResponse>(server_url, spec, limits, std::move(stop));
}

AccountResult<AuthResponse> register_account(std::string_view server_url, std::string_view email,
                                             std::string_view password,
                                             std::string_view invite_code,
                                             const AccountCallLimits& limits,
                                             std::stop_token stop) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["email"] = std::string(email);
  body["password"] = std::string(password);
  // Sent even when empty; the server is left to judge the code.
  body["invite_code"] = std::string(invite_code);
  const CallSpec spec{"POST", "/auth/register", std::nullopt, std::move(body), true};
  return call_for<AuthResponse>(server_url, spec, limits, std::move(stop));
}

AccountResult<AuthUser> validate_token(std::string_view server_url, std::string_view token,
                                       const AccountCallLimits& limits, std::stop_token stop) {
  const CallSpec spec{"GET", "/auth/validate", token, std::nullopt, true};
  return call_for<AuthUser>(server_url, spec, limits, std::move(stop));
}

AccountResult<void> logout(std::string_view server_url, std::string_view token,
                           const AccountCallLimits& limits, std::stop_token stop) {
  const CallSpec spec{"POST", "/auth/logout", token, std::nullopt, true};
  auto response = exchange(server_url, spec, limits, std::move(stop));
  // Only a failed exchange ends here. The body of a 2xx answer is never parsed, so an empty or
  // broken one does not turn a sign-out into an error; a 403 does remain an error.
  if (!response) return std::unexpected(std::move(response.error()));
  // A token the server no longer knows is signed out already.
  if (response->is_success() || response->status == 401) return {};
  return std::unexpected(
      ApiHttpError{status_code(response->status), read_error_message(*response)});
}

AccountResult<AllowedModelsResponse> list_allowed_models(std::string_view server_url,
                                                         std::string_view token,
                                                         const AccountCallLimits& limits,
                                                         std::stop_token stop) {
  const CallSpec spec{"GET", "/api/models", token, std::nullopt, true};
  return call_for<AllowedModelsResponse>(server_url, spec, limits, std::move(stop));
}

}  // namespace vy::app
