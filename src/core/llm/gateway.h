#pragma once
// The provider of the product's own gateway server, used while the user is signed in. Both
// endpoints take a POST of one GatewayChatRequest body with the session token as bearer:
// "/gateway/chat" answers with one GatewayChatResponse, "/gateway/chat/stream" with server-sent
// events whose payloads are {"type":"delta"|"error"|"done", …}.
//
// The chat controller recognises failures by the phrases of these texts, so they are exact:
//   "gateway request timed out for url (U): …"        (also "failed to connect",
//   "request could not be sent", "transport failure"), "gateway error 503: {…}",
//   "gateway stream failed".

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/llm/chat_records.h"
#include "core/llm/llm_provider.h"
#include "core/llm/provider_client.h"
#include "core/llm/provider_kind.h"
#include "core/net/http_message.h"
#include "core/support/result.h"

namespace vy::llm {

struct GatewayLimits {
  std::chrono::milliseconds connect = std::chrono::seconds(10);
  // The whole exchange, a streamed body included.
  std::chrono::milliseconds total = std::chrono::seconds(120);
  std::chrono::seconds keepalive_idle = std::chrono::seconds(30);
  // Between the two sends of one request.
  std::chrono::milliseconds retry_pause = std::chrono::milliseconds(350);
  // The most of a streamed body read before the call fails.
  std::uint64_t max_stream_bytes = net::kDefaultMaxBodyBytes;
};

// The body of both endpoints. Keys in this order: "provider", "model", "locale" (when present),
// "messages", "temperature", "max_tokens", "tools" (each when present). No "stream", no
// "tool_choice".
struct GatewayChatRequest {
  ProviderKind provider = ProviderKind::DeepSeek;
  std::string model;
  std::optional<std::string> locale;
  std::vector<ChatMessage> messages;
  std::optional<float> temperature;
  std::optional<std::uint32_t> max_tokens;
  std::optional<std::vector<nlohmann::ordered_json>> tools;
};

nlohmann::ordered_json gateway_chat_request_json(const GatewayChatRequest& request);

class GatewayProvider {
 public:
  // Authorization is "Bearer " and the token unchanged; a control character (other than tab) in
  // it fails with "failed to parse header value". Every trailing "/" of the server URL is dropped.
  static Result<GatewayProvider> create(std::string server_url, std::string token,
                                        ProviderKind provider, GatewayLimits limits = {});

  // The user's UI locale, sent with every request; set before the first call.
  void set_locale(std::optional<std::string> locale) { locale_ = std::move(locale); }
  const std::optional<std::string>& locale() const { return locale_; }
  const std::string& base_url() const { return base_url_; }

  Result<ChatResponse> chat(ChatRequest request, std::stop_token stop = {}) const;
  Result<ChatResponse> chat_stream(ChatRequest request, const DeltaCallback& on_delta,
                                   std::stop_token stop = {}) const;

 private:
  GatewayProvider(std::string base_url, ProviderClient client, ProviderKind provider,
                  std::chrono::milliseconds retry_pause)
      : base_url_(std::move(base_url)),
        client_(std::move(client)),
        provider_(provider),
        retry_pause_(retry_pause) {}

  GatewayChatRequest gateway_request(const ChatRequest& request) const;

  std::string base_url_;
  ProviderClient client_;
  ProviderKind provider_;
  std::chrono::milliseconds retry_pause_;
  std::optional<std::string> locale_;
};

// Sends `request` to `url` once more after `retry_pause` when the first send timed out, could not
// connect or could not be sent. Gives the response of any status, or "gateway {kind} for url
// ({url}): {error}" for the last send failure; a failure once the response had arrived (its body)
// is the HTTP client's own error.
Result<net::HttpResponse> post_gateway_request(const ProviderClient& client, const std::string& url,
                                               const GatewayChatRequest& request,
                                               std::chrono::milliseconds retry_pause,
                                               std::stop_token stop);

}  // namespace vy::llm
