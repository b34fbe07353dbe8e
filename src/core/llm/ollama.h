#pragma once
// The Ollama provider, local or hosted, in one of two modes fixed at construction:
// - native: POST base_url + "/api/chat" with {"model","messages","stream"} only (no tools, no
//   temperature, no token limit); streamed replies are one JSON object per line, ended by one whose
//   "done" is true; no tool calls are read.
// - OpenAI-compatible: POST base_url + "/v1/chat/completions" with the whole request, replies as
//   for DeepSeek (deepseek.h).

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/llm/chat_records.h"
#include "core/llm/direct_stream.h"
#include "core/llm/llm_provider.h"
#include "core/llm/provider_client.h"
#include "core/support/result.h"

namespace vy::llm {

// The public service's origin, used when OLLAMA_BASE_URL is unset.
inline constexpr std::string_view kOllamaDefaultBaseUrl = "https://ollama.com";

// The body of a native request: model, messages (role and content), stream; always all three.
nlohmann::ordered_json ollama_chat_request_json(const ChatRequest& request, bool stream);

// A native stream: lines cut at LF and trimmed, blank and unparsable lines skipped; a line whose
// message content is a non-empty string is a piece; a line with "done": true ends the stream.
// Raw is the array of every parsed line, the "done" one included.
class OllamaNativeStreamAssembly final : public StreamAssembly {
 public:
  bool push(std::string_view text, const DeltaCallback& on_delta) override;
  const std::string& content() const override { return content_; }
  bool ended() const override { return ended_; }
  bool unreadable() const override { return unreadable_; }
  ChatResponse finish() override;

 private:
  std::string buffer_;
  std::string content_;
  bool ended_ = false;
  bool unreadable_ = false;
  nlohmann::ordered_json lines_ = nlohmann::ordered_json::array();
};

class OllamaProvider {
 public:
  // Authorization "Bearer " and the key trimmed, only for a key that is not blank; a control
  // character (other than tab) in it fails with "failed to parse header value". Every trailing "/"
  // of the base URL is dropped; the URL is not checked here.
  static Result<OllamaProvider> create(std::string base_url, std::optional<std::string> api_key,
                                       bool openai_compat, HttpLimits limits = {});
  // OLLAMA_API_KEY (must be set, may be empty), OLLAMA_BASE_URL (used as set, even empty; the
  // default when unset), OLLAMA_MODE ("openai", "openai_compat" or "openai-compat" in any ASCII
  // case selects the OpenAI-compatible mode; anything else, untrimmed, native). `locale` is the
  // UI's, for the text that names an unset key.
  static Result<OllamaProvider> from_env(std::string_view locale = {}, HttpLimits limits = {});

  Result<ChatResponse> chat(ChatRequest request, std::stop_token stop = {}) const;
  Result<ChatResponse> chat_stream(ChatRequest request, const DeltaCallback& on_delta,
                                   std::stop_token stop = {}) const;

  const std::string& base_url() const { return base_url_; }
  bool openai_compat() const { return openai_compat_; }

 private:
  OllamaProvider(std::string base_url, ProviderClient client, bool openai_compat)
      : base_url_(std::move(base_url)), client_(std::move(client)), openai_compat_(openai_compat) {}

  Result<ChatResponse> chat_native(const ChatRequest& request, std::stop_token stop) const;
  Result<ChatResponse> stream_native(const ChatRequest& request, const DeltaCallback& on_delta,
                                     std::stop_token stop) const;

  std::string base_url_;
  ProviderClient client_;
  bool openai_compat_ = false;
};

}  // namespace vy::llm
