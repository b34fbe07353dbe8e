#pragma once
// Which model service one job talks to: the gateway while the user is signed in (a token that is
// not blank), else Ollama or DeepSeek from the settings or, where they leave it open, from the
// environment. The job's body is instantiated once per provider type.

#include <string>
#include <utility>

#include "app/state/state_records.h"
#include "core/llm/deepseek.h"
#include "core/llm/gateway.h"
#include "core/llm/ollama.h"
#include "core/prompts/model_settings.h"
#include "core/support/result.h"
#include "core/support/unicode.h"

namespace vy::app {

// The settings' temperature, token limit and system instruction, as every request carries them.
ModelSettings model_settings_of(const ProviderSettings& settings);

// Builds the chosen provider and gives it to `body` (a generic callable returning Status); a
// constructor's failure is returned without calling it.
template <typename Body>
Status with_run_provider(const ProviderSettings& settings, const std::string& server_url,
                         const std::string& token, Body&& body) {
  if (!trim_white_space(token).empty()) {
    auto provider = llm::GatewayProvider::create(server_url, token, settings.kind);
    if (!provider) return std::unexpected(std::move(provider.error()));
    provider->set_locale(settings.locale);
    return body(*provider);
  }
  if (settings.kind == llm::ProviderKind::Ollama) {
    auto provider =
        settings.base_url.empty()
            ? llm::OllamaProvider::from_env(settings.locale)
            : llm::OllamaProvider::create(
                  settings.base_url,
                  settings.api_key.empty() ? std::nullopt : std::optional(settings.api_key), true);
    if (!provider) return std::unexpected(std::move(provider.error()));
    return body(*provider);
  }
  auto provider = settings.api_key.empty()
                      ? llm::DeepSeekProvider::from_env(settings.locale)
                      : llm::DeepSeekProvider::create(
                            settings.base_url.empty() ? std::string(llm::kDeepSeekDefaultBaseUrl)
                                                      : settings.base_url,
                            settings.api_key);
  if (!provider) return std::unexpected(std::move(provider.error()));
  return body(*provider);
}

}  // namespace vy::app
