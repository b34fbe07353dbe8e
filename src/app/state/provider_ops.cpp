#include "app/state/provider_ops.h"

#include <spdlog/spdlog.h>

#include <array>
#include <charconv>
#include <string>

namespace vy::app {
namespace {

// Credential failures are ignored (the key stays in memory); the log names the entry, never the
// secret.
CredentialQueue::WriteDone log_failure(std::string_view what) {
  return [what = std::string(what)](Status done) {
    if (!done) spdlog::warn("credential store: {} failed: {}", what, done.error().message());
  };
}

}  // namespace

std::string temperature_setting_text(float temperature) {
  // chars_format::fixed without a precision is the shortest round-trip text without exponent.
  std::array<char, 64> buffer{};
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), temperature,
                                    std::chars_format::fixed);
  if (error != std::errc()) return "0";
  return std::string(buffer.data(), end);
}

void save_provider_settings(AppState& state) {
  ProviderSettings settings;
  {
    auto current = state.provider_settings.read();
    settings = *current;
    // Queued while the settings are held, so concurrent saves reach the store in the order their
    // copies were taken.
    const std::string account(kProviderApiKeyCredential);
    if (settings.api_key.empty()) {
      state.credentials->remove(account, log_failure("deleting provider.api_key"));
    } else {
      state.credentials->write(account, settings.api_key, log_failure("writing provider.api_key"));
    }
  }
  auto kv = state.kv.write();
  const std::array<std::pair<std::string_view, std::string>, 7> values{{
      {keys::kProviderKind, std::string(provider_kind_text(settings.kind))},
      {keys::kProviderModel, settings.model},
      {keys::kProviderBaseUrl, settings.base_url},
      {keys::kProviderLocale, settings.locale},
      {keys::kProviderTemperature, temperature_setting_text(settings.temperature)},
      {keys::kProviderMaxTokens, std::to_string(settings.max_tokens)},
      {keys::kProviderSystemPrompt, settings.system_prompt},
  }};
  for (const auto& [key, value] : values) (void)kv_set(*kv, key, value);
  (void)kv_set(*kv, keys::kProviderApiKey, std::nullopt);
}

void set_ui_locale(AppState& state, std::string_view locale) {
  state.provider_settings.write()->locale = std::string(locale);
  save_provider_settings(state);
}

}  // namespace vy::app
