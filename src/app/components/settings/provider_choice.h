#pragma once
// The provider rules of the Assistant tab: each kind's shown name and default model, the model
// kept or replaced by a provider switch, and the lists the tab derives from the catalogue.

#include <string>
#include <string_view>
#include <vector>

#include "app/state/state_records.h"

namespace vy::app {

// "DeepSeek" / "Ollama", in every language.
std::string_view provider_display_name(ProviderKind kind);
// "deepseek-chat" / "llama3.1".
std::string_view provider_default_model(ProviderKind kind);

// The model after switching from `previous` to `next`: a blank model, or exactly the previous
// kind's default, becomes the next kind's default; any other name stays as it is.
std::string model_after_provider_switch(ProviderKind previous, ProviderKind next,
                                        std::string model);

// The distinct kinds of the catalogue, in the order each first occurs.
std::vector<ProviderKind> catalogue_provider_kinds(const std::vector<AllowedModel>& catalogue);
// The catalogue's entries of the kind, in catalogue order.
std::vector<AllowedModel> catalogue_models_of(const std::vector<AllowedModel>& catalogue,
                                              ProviderKind kind);

}  // namespace vy::app
