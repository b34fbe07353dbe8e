/*
 * Builds and sends the providers' HTTP requests. A ProviderClient holds the headers and limits,
 * and its post() only prepares a request; send_for_json or send_for_stream then carries it out,
 * and neither needs the client any more. Replies outside 2xx are returned as replies with their
 * status, so callers must test is_success() themselves. The remaining functions build error texts,
 * trim URLs and read environment variables.
 */
#include "core/llm/provider_client.h"

#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "core/net/credential_transport.h"
#include "core/net/http_client.h"
#include "core/net/json_body.h"
#include "core/net/request_checks.h"
#include "core/support/unicode.h"

namespace vy::llm {

Result<ProviderClient> ProviderClient::create(std::optional<std::string> authorization,
                                              bool carries_credential, HttpLimits limits) {
  net::HttpHeaders headers;
  headers.emplace_back("Content-Type", "application/json");
  if (authorization) {
    if (net::header_value_has_control_characters(*authorization)) {
      return fail("failed to parse header value");
    }
    headers.emplace_back("Authorization", std::move(*authorization));
  }
  // Moving the string out above leaves the optional engaged, so this still tells whether a header
  // was added.
  return ProviderClient(std::move(headers), authorization && carries_credential, limits);
}

Result<net::HttpRequest> ProviderClient::post(std::string url, std::string body) const {
  // Checked for each request, because the URL is known only here and not when the client is
  // created.
  if (carries_credential_) {
    if (auto checked = net::check_credential_transport(url); !checked) {
      return std::unexpected(checked.error());
    }
  }
  net::HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = headers_;
  request.body = std::move(body);
  request.connect_timeout = limits_.connect;
  request.total_timeout = limits_.total;
  request.keepalive_idle = limits_.keepalive_idle;
  return request;
}

std::expected<JsonReply, net::HttpError> send_for_json(const net::HttpRequest& request,
                                                       std::stop_token stop) {
  auto response = net::http_send(request, stop);
  if (!response) return std::unexpected(std::move(response.error()));
  auto body = net::decode_ordered_json_body(response->body);
  if (!body) return std::unexpected(std::move(body.error()));
  return JsonReply{response->status, std::move(*body)};
}

std::expected<StreamReply, net::HttpError> send_for_stream(const net::HttpRequest& request,
                                                           std::stop_token stop,
                                                           const TextSink& on_text,
                                                           std::uint64_t max_body_bytes) {
  StreamReply reply;
  bool head = false;
  bool stopped = false;
  std::string error_bytes;
  Utf8ChunkDecoder decoder;
  auto end = net::http_stream(
      request, stop,
      [&](long status, const net::HttpHeaders&) {
        head = true;
        reply.status = status;
      },
      [&](std::string_view chunk) {
        // Error bodies are gathered as raw bytes and decoded in one go at the end; they never
        // reach `on_text`.
        if (!reply.is_success()) {
          error_bytes.append(chunk);
          return true;
        }
        const std::string_view text = decoder.push_view(chunk);
        // The decoder gives an empty text when a chunk holds only the start of a character: E2 82
        // yields nothing, and a following AC yields "€". The sink is not called for such a chunk.
        if (text.empty() || on_text(text)) return true;
        stopped = true;
        return false;
      },
      max_body_bytes);
  if (!end) {
    // With an error status known, the status is worth more to the caller than the read failure.
    // Cancellation is the exception, so that a stop request is not reported as a server error.
    const net::HttpError& error = end.error();
    // An error body that breaks off reads as an empty text.
    if (head && !reply.is_success() && error.kind != net::HttpErrorKind::Cancelled) return reply;
    return std::unexpected(error);
  }
  if (!reply.is_success()) {
    reply.error_text = decode_utf8_lossy(error_bytes);
  } else if (!stopped) {
    // Hands over what the decoder still held when the body ended inside a character; skipped when
    // the sink has asked to stop.
    if (const std::string rest = decoder.finish(); !rest.empty()) on_text(rest);
  }
  return reply;
}

Error cancelled_error(std::string_view url) {
  net::HttpError error;
  error.kind = net::HttpErrorKind::Cancelled;
  error.url = std::string(url);
  return error.to_error();
}

// For example "ollama(native) error ", 500 and "{}" give "ollama(native) error 500: {}".
std::string status_error_text(std::string_view label, long status, std::string_view body) {
  std::string text(label);
  text += std::to_string(status);
  text += ": ";
  text += body;
  return text;
}

// A URL made only of slashes becomes empty.
std::string without_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// A variable that is set but empty succeeds with an empty text.
Result<std::string> env_var(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return fail("environment variable not found");
  std::string text(value);
  if (!is_valid_utf8(text)) return fail("environment variable was not valid unicode");
  return text;
}

// Only an unset variable gets the advice; a value that is not UTF-8 keeps env_var's error, without
// the name. The locale must match exactly, so "ru" gives the English text.
Result<std::string> key_env_var(const char* name, std::string_view locale, KeyAdvice advice) {
  if (std::getenv(name) != nullptr) return env_var(name);
  if (locale == "ru-RU") {
    return fail(fmt::format("переменная окружения не найдена: {} ({})", name, advice.russian));
  }
  return fail(fmt::format("environment variable not found: {} ({})", name, advice.english));
}

}  // namespace vy::llm
