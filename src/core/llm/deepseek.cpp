/*
 * Calls DeepSeek's chat API and supplies the two exchanges, whole and streamed, that it rests on.
 * create builds the client, and from_env gathers the key and base URL for it; chat and chat_stream
 * then pass that client, the endpoint and the label to the free functions below. The streamed call
 * goes through run_direct_stream and uses the whole call as its fall-back. Successful whole
 * replies end in chat_response_from_openai, which turns the JSON body into a ChatResponse.
 */
#include "core/llm/deepseek.h"

#include "core/llm/direct_stream.h"
#include "core/llm/exchange_failure.h"
#include "core/llm/response_records.h"
#include "core/llm/streaming.h"
#include "core/support/json.h"
#include "core/support/unicode.h"

namespace vy::llm {
namespace {

// Ends in a space because the status follows it directly, so a 503 reads "deepseek error 503: "
// and then the body.
constexpr std::string_view kLabel = "deepseek error ";

}  // namespace

Result<DeepSeekProvider> DeepSeekProvider::create(std::string base_url, std::string api_key,
                                                  HttpLimits limits) {
  // Taken before the next line moves the key out, since a moved-from string has no dependable
  // content.
  const bool has_key = !api_key.empty();
  auto client = ProviderClient::create("Bearer " + std::move(api_key), has_key, limits);
  if (!client) return std::unexpected(std::move(client.error()));
  return DeepSeekProvider(without_trailing_slashes(std::move(base_url)), std::move(*client));
}

Result<DeepSeekProvider> DeepSeekProvider::from_env(std::string_view locale, HttpLimits limits) {
  // Signed out there is no provider chooser to point to: the settings tab tells how to reach
  // Ollama.
  auto key = key_env_var(
      "DEEPSEEK_API_KEY", locale,
      {"set it to your DeepSeek API key and start the program again: the variable is read when "
       "the program starts; Settings → Assistant tells how to use Ollama instead",
       "задайте в ней ваш ключ API DeepSeek и запустите программу заново: переменная читается "
       "при запуске программы; как работать с Ollama, сказано в Настройки IDE → AI провайдеры"});
  if (!key) return std::unexpected(std::move(key.error()));
  auto base_url = env_var("DEEPSEEK_BASE_URL");
  return create(base_url ? std::move(*base_url) : std::string(kDeepSeekDefaultBaseUrl),
                std::move(*key), limits);
}

Result<ChatResponse> DeepSeekProvider::chat(ChatRequest request, std::stop_token stop) const {
  return openai_whole_chat(client_, endpoint(), request, kLabel, stop);
}

Result<ChatResponse> DeepSeekProvider::chat_stream(ChatRequest request,
                                                   const DeltaCallback& on_delta,
                                                   std::stop_token stop) const {
  return openai_stream_chat(client_, endpoint(), std::move(request), kLabel, on_delta, stop);
}

Result<ChatResponse> chat_response_from_openai(nlohmann::ordered_json body) {
  auto reply = read_openai_chat_completion_response(body);
  if (!reply) return std::unexpected(std::move(reply.error()));
  ChatResponse response;
  // Set before the early return below, so an answer without a choice or message still carries the
  // body; the move has to come after the read above.
  response.raw = std::move(body);
  if (reply->choices.empty() || !reply->choices.front().message) return response;
  OpenAiMessage& message = *reply->choices.front().message;
  // Trimming serves the test alone: " \n" leaves the content empty, while "\n hi " is kept with
  // its outer white space.
  if (message.content && !trim_white_space(*message.content).empty()) {
    response.content = std::move(*message.content);
  }
  if (message.tool_calls) {
    for (OpenAiToolCall& call : *message.tool_calls) {
      response.tool_calls.push_back(
          tool_call_from_arguments_text(std::move(call.function.name), call.function.arguments));
    }
  }
  return response;
}

Result<ChatResponse> openai_whole_chat(const ProviderClient& client, std::string url,
                                       const ChatRequest& request, std::string_view label,
                                       std::stop_token stop) {
  auto http = client.post(std::move(url), write_chat_request(request));
  if (!http) return std::unexpected(std::move(http.error()));
  auto reply = send_for_json(*http, stop);
  if (!reply) return std::unexpected(exchange_error(reply.error()));
  // The body has been read as JSON by now, so a failing status quotes it rewritten compactly.
  if (!reply->is_success()) {
    return fail(status_error_text(label, reply->status, json::dump_compact(reply->body)));
  }
  return chat_response_from_openai(std::move(reply->body));
}

Result<ChatResponse> openai_stream_chat(const ProviderClient& client, const std::string& url,
                                        ChatRequest request, std::string_view label,
                                        const DeltaCallback& on_delta, std::stop_token stop) {
  // The fall-back keeps the caller's stream flag; only the streamed copy asks for events.
  const ChatRequest kept = request;
  request.stream = true;
  auto http = client.post(url, write_chat_request(request));
  if (!http) return std::unexpected(std::move(http.error()));
  // The fall-back lambda holds client, url, kept and label by reference. That works because
  // run_direct_stream finishes before this function returns; a DirectStream kept longer would
  // dangle.
  DirectStream stream{std::move(*http), label,
                      [] { return std::make_unique<OpenAiStreamAssembly>(); },
                      [&](std::stop_token fall_back_stop) {
                        return openai_whole_chat(client, url, kept, label, fall_back_stop);
                      },
                      client.max_stream_bytes()};
  return run_direct_stream(stream, on_delta, stop);
}

}  // namespace vy::llm
