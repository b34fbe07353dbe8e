#pragma once
// The interface every chat back end offers, as a concept: the assistant's run is written once over
// it and instantiated per provider type (GatewayProvider, DeepSeekProvider, OllamaProvider).
//
// Both calls block the calling worker until the answer is complete and take the run's stop token
// last: a stop request ends the call at once with the HTTP layer's cancellation error, with no
// further attempt and no fall-back. chat_stream hands each non-empty piece of answer text to
// `on_delta` as its own string, on the calling thread, in stream order; pieces already handed out
// are never taken back, even when a fall-back answer replaces the streamed one.

#include <concepts>
#include <functional>
#include <stop_token>
#include <string>

#include "core/llm/chat_records.h"
#include "core/support/result.h"

namespace vy::llm {

using DeltaCallback = std::function<void(std::string piece)>;

template <typename Provider>
concept LlmProvider = requires(const Provider& provider, ChatRequest request,
                               const DeltaCallback& on_delta, std::stop_token stop) {
  { provider.chat(request, stop) } -> std::same_as<Result<ChatResponse>>;
  { provider.chat_stream(request, on_delta, stop) } -> std::same_as<Result<ChatResponse>>;
};

}  // namespace vy::llm
