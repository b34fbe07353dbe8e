#pragma once
// The request and response records of the HTTP client (core/net/http_client.h).
//
// A request names its method, absolute http(s) URL, headers in sending order, a raw body and time
// limits (a total limit and a low-speed limit by default, which a caller may change or drop).
// `set_json_body` stores compact JSON text and sets "Content-Type: application/json". No header is
// added for a raw body: a caller that sends one names its own Content-Type.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vy::net {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The value of the first header named `name` (compared ASCII case-insensitively), if any.
std::optional<std::string> find_header(const HttpHeaders& headers, std::string_view name);

// The total time limit of a request that names none of its own.
inline constexpr std::chrono::milliseconds kDefaultTotalTimeout{120'000};

// A transfer that trickles: once the response has begun to arrive, fewer than `bytes_per_second`
// per second over a whole `window` ends it. Waiting for the first byte is not counted (a server may
// think before it answers); the total limit covers that.
struct LowSpeedLimit {
  std::uint64_t bytes_per_second = 1;
  std::chrono::milliseconds window{60'000};
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
  // Time allowed to establish the connection (TCP and TLS). None: libcurl's default.
  std::optional<std::chrono::milliseconds> connect_timeout;
  // Time allowed for the whole exchange, from connecting to the last byte of the body, a streamed
  // body included. None: no limit.
  std::optional<std::chrono::milliseconds> total_timeout = kDefaultTotalTimeout;
  // Running under it fails with Timeout. None: no limit.
  std::optional<LowSpeedLimit> low_speed = LowSpeedLimit{};
  // Idle time before the first TCP keep-alive probe (also the probe interval). None: keep-alive
  // off.
  std::optional<std::chrono::seconds> keepalive_idle = std::chrono::seconds(30);

  // Replaces any header of that name (case-insensitive) by one with this value.
  HttpRequest& set_header(std::string_view name, std::string value);
  // Body = `json` written compactly (invalid UTF-8 in strings becomes U+FFFD); Content-Type =
  // application/json.
  HttpRequest& set_json_body(const nlohmann::json& json);
  HttpRequest& set_json_body(const nlohmann::ordered_json& json);
  // Body = `text` as given (already serialised JSON); Content-Type = application/json.
  HttpRequest& set_json_text(std::string text);
};

struct HttpResponse {
  long status = 0;
  // Header lines of the final response head, in arrival order, values trimmed of surrounding
  // blanks.
  HttpHeaders headers;
  std::string body;

  bool is_success() const { return status >= 200 && status <= 299; }
  std::optional<std::string> header(std::string_view name) const {
    return find_header(headers, name);
  }
};

}  // namespace vy::net
