#pragma once
// The user's own model settings laid over a request of the assistant: their temperature and token
// limit replace the request kind's, and their system instruction follows the assistant's system
// prompt as a second system message.

#include <cstdint>
#include <optional>
#include <string>

#include "core/llm/chat_records.h"

namespace vy {

struct ModelSettings {
  std::optional<float> temperature;
  std::optional<std::uint32_t> max_tokens;
  std::string system_instruction;  // blank: none
};

void apply_model_settings(llm::ChatRequest& request, const ModelSettings& settings);

}  // namespace vy
