/*
 * Copies the per-request model fields out of the provider settings.
 */
#include "app/llm_bridge/provider_choice.h"

namespace vy::app {

ModelSettings model_settings_of(const ProviderSettings& settings) {
  return ModelSettings{settings.temperature, settings.max_tokens, settings.system_prompt};
}

}  // namespace vy::app
