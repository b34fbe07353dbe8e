/*
 * Gives a provider kind's wire name; anything but Ollama reads "deepseek".
 */
#include "core/llm/provider_kind.h"

namespace vy::llm {

std::string_view provider_kind_text(ProviderKind kind) {
  return kind == ProviderKind::Ollama ? "ollama" : "deepseek";
}

}  // namespace vy::llm
