#pragma once
// The DeepSeek provider: the OpenAI-compatible chat-completions API, whole or streamed as
// server-sent events. The request goes unchanged as the body of a POST to
// base_url + "/chat/completions"; raw is the whole reply body, or the array of a stream's events.

#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/llm/chat_records.h"
#include "core/llm/llm_provider.h"
#include "core/llm/provider_client.h"
#include "core/support/result.h"

namespace vy::llm {

// The public service's origin.
inline constexpr std::string_view kDeepSeekDefaultBaseUrl = "https://api.deepseek.com";

class DeepSeekProvider {
 public:
  // Authorization is "Bearer " and the key as given (an empty key gives "Bearer " alone); a key
  // with a control character fails with "failed to parse header value". Every trailing "/" of
  // the base URL is dropped; the URL is not checked here (a bad one fails each call).
  static Result<DeepSeekProvider> create(std::string base_url, std::string api_key,
                                         HttpLimits limits = {});
  // DEEPSEEK_API_KEY (must be set, may be empty) and DEEPSEEK_BASE_URL (used as set, even empty;
  // the default when unset). `locale` is the UI's, for the text that names an unset key.
  static Result<DeepSeekProvider> from_env(std::string_view locale = {}, HttpLimits limits = {});

  Result<ChatResponse> chat(ChatRequest request, std::stop_token stop = {}) const;
  // Streams with "stream":true; the fall-back sends the request as the caller gave it.
  Result<ChatResponse> chat_stream(ChatRequest request, const DeltaCallback& on_delta,
                                   std::stop_token stop = {}) const;

  const std::string& base_url() const { return base_url_; }

 private:
  DeepSeekProvider(std::string base_url, ProviderClient client)
      : base_url_(std::move(base_url)), client_(std::move(client)) {}
  std::string endpoint() const { return base_url_ + "/chat/completions"; }

  std::string base_url_;
  ProviderClient client_;
};

// The answer of a successful OpenAI-compatible whole reply: the first choice's message content
// (empty when absent or blank, else unchanged) and tool calls (names as received, arguments parsed
// as JSON or kept as a JSON string), raw = the body. No choice or no message: an empty answer.
// A body that does not read as OpenAiChatCompletionResponse fails with the reader's text.
Result<ChatResponse> chat_response_from_openai(nlohmann::ordered_json body);

// One whole OpenAI-compatible exchange: `label` prefixes the text of a status outside 2xx.
Result<ChatResponse> openai_whole_chat(const ProviderClient& client, std::string url,
                                       const ChatRequest& request, std::string_view label,
                                       std::stop_token stop);

// One streamed OpenAI-compatible call with its attempts and fall-back (direct_stream.h).
Result<ChatResponse> openai_stream_chat(const ProviderClient& client, const std::string& url,
                                        ChatRequest request, std::string_view label,
                                        const DeltaCallback& on_delta, std::stop_token stop);

}  // namespace vy::llm
