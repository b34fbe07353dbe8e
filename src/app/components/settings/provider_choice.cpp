/*
 * Holds the provider rules as pure functions over their arguments, with no state or locks, so
 * callers pass in a copy of the catalogue or settings.
 */
#include "app/components/settings/provider_choice.h"

#include <algorithm>

#include "core/support/unicode.h"

namespace vy::app {

std::string_view provider_display_name(ProviderKind kind) {
  // Every kind other than Ollama takes the DeepSeek branch, here and in provider_default_model, so
  // a new kind needs both changed.
  return kind == ProviderKind::Ollama ? "Ollama" : "DeepSeek";
}

std::string_view provider_default_model(ProviderKind kind) {
  return kind == ProviderKind::Ollama ? "llama3.1" : "deepseek-chat";
}

std::string model_after_provider_switch(ProviderKind previous, ProviderKind next,
                                        std::string model) {
  // From DeepSeek to Ollama, "deepseek-chat" or "  " becomes "llama3.1", while "my-model" is kept.
  if (trim_white_space(model).empty() || model == provider_default_model(previous)) {
    return std::string(provider_default_model(next));
  }
  return model;
}

std::vector<ProviderKind> catalogue_provider_kinds(const std::vector<AllowedModel>& catalogue) {
  std::vector<ProviderKind> kinds;
  for (const AllowedModel& entry : catalogue) {
    // Entries for Ollama, DeepSeek, Ollama give Ollama, DeepSeek.
    if (std::find(kinds.begin(), kinds.end(), entry.provider) == kinds.end()) {
      kinds.push_back(entry.provider);
    }
  }
  return kinds;
}

std::vector<AllowedModel> catalogue_models_of(const std::vector<AllowedModel>& catalogue,
                                              ProviderKind kind) {
  std::vector<AllowedModel> models;
  std::copy_if(catalogue.begin(), catalogue.end(), std::back_inserter(models),
               [kind](const AllowedModel& entry) { return entry.provider == kind; });
  return models;
}

}  // namespace vy::app
