#pragma once
// The upstream model service a chat goes to. The settings store it; the gateway request carries it
// as "deepseek" or "ollama".

#include <cstdint>
#include <string_view>

namespace vy::llm {

enum class ProviderKind : std::uint8_t { DeepSeek = 0, Ollama = 1 };

// "deepseek" or "ollama".
std::string_view provider_kind_text(ProviderKind kind);

}  // namespace vy::llm
