#pragma once
// What the three providers share of HTTP: a client with default headers (Content-Type, then
// Authorization when one is given) and time limits, whole JSON replies, streamed text replies, and
// the small texts and environment lookups of their construction.
//
// Keys and tokens live only in the client's headers; no text built here ever quotes them.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/net/http_client.h"
#include "core/net/http_error.h"
#include "core/net/http_message.h"
#include "core/support/result.h"

namespace vy::llm {

// Time limits of a provider's exchanges.
struct HttpLimits {
  std::chrono::milliseconds connect = std::chrono::seconds(10);
  // From connecting to the last byte of the body, a streamed body included.
  std::chrono::milliseconds total = std::chrono::seconds(90);
  // Idle time before the first TCP keep-alive probe; none: keep-alive off.
  std::optional<std::chrono::seconds> keepalive_idle;
  // The most of a streamed body read before the call fails.
  std::uint64_t max_stream_bytes = net::kDefaultMaxBodyBytes;
};

class ProviderClient {
 public:
  // `authorization` is the whole header value ("Bearer …"); `carries_credential` tells whether it
  // holds a secret (a "Bearer " with an empty key does not). Fails with "failed to parse header
  // value" when the value holds a control character other than tab.
  static Result<ProviderClient> create(std::optional<std::string> authorization,
                                       bool carries_credential, HttpLimits limits);

  // A POST of the JSON text `body` to `url` with the default headers and limits. Refused before
  // anything is sent when it would carry a credential over plain http to a host that is not
  // loopback.
  Result<net::HttpRequest> post(std::string url, std::string body) const;

  std::uint64_t max_stream_bytes() const { return limits_.max_stream_bytes; }

 private:
  ProviderClient(net::HttpHeaders headers, bool carries_credential, HttpLimits limits)
      : headers_(std::move(headers)), carries_credential_(carries_credential), limits_(limits) {}

  net::HttpHeaders headers_;
  bool carries_credential_ = false;
  HttpLimits limits_;
};

// A whole reply whose body parsed as JSON (object members in the order received).
struct JsonReply {
  long status = 0;
  nlohmann::ordered_json body;

  bool is_success() const { return status >= 200 && status <= 299; }
};

// Sends and reads the whole body as JSON before the status is looked at: a body that is not JSON
// fails with "error decoding response body" whatever the status.
std::expected<JsonReply, net::HttpError> send_for_json(const net::HttpRequest& request,
                                                       std::stop_token stop);

// A streamed reply whose head arrived.
struct StreamReply {
  long status = 0;
  // Outside 2xx: the body read as text (lossy UTF-8), empty when it could not be read.
  std::string error_text;

  bool is_success() const { return status >= 200 && status <= 299; }
};

// Takes decoded text of a 2xx body; returns false to stop reading the body.
using TextSink = std::function<bool(std::string_view text)>;

// Sends and hands a 2xx body to `on_text` as it arrives, decoded from UTF-8 incrementally (a
// character split between two chunks is kept whole; invalid bytes become U+FFFD). A failure after
// a 2xx head is an error with `during_body` set; one before any head (sending, connecting) has it
// clear. A body over `max_body_bytes` fails ("response body larger than N bytes").
std::expected<StreamReply, net::HttpError> send_for_stream(const net::HttpRequest& request,
                                                           std::stop_token stop,
                                                           const TextSink& on_text,
                                                           std::uint64_t max_body_bytes);

// The net layer's cancellation error for `url`.
Error cancelled_error(std::string_view url);

// `label` (e.g. "deepseek error "), the decimal status, ": " and `body`.
std::string status_error_text(std::string_view label, long status, std::string_view body);

// `url` without any trailing "/" ("a//" gives "a").
std::string without_trailing_slashes(std::string url);

// A variable of the process environment. Fails with "environment variable not found" when unset
// and "environment variable was not valid unicode" when its value is not UTF-8 (never quoting
// the value, which may be a key).
Result<std::string> env_var(const char* name);

// What to do about a missing key variable, in both languages: the text inside the parentheses
// after its name.
struct KeyAdvice {
  std::string_view english;
  std::string_view russian;
};

// The variable that holds a direct provider's key. Unset, the error names it and the provider's
// advice, so the user knows what to do: in Russian for the locale "ru-RU".
Result<std::string> key_env_var(const char* name, std::string_view locale, KeyAdvice advice);

}  // namespace vy::llm
