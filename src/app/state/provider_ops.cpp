#include "app/state/provider_ops.h"

#include <spdlog/spdlog.h>

#include <array>
#include <charconv>
#include <string>

#include "app/state/store_saves.h"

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
  // The shortest round-trip digits come from the scientific form; they are then laid out without
  // an exponent (fixed notation would print every digit of the binary value: 1e20 is not
  // "100000002004087734272").
  std::array<char, 64> buffer{};
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), temperature,
                                    std::chars_format::scientific);
  if (error != std::errc()) return "0";
  const std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  const std::size_t e = text.find('e');
  if (e == std::string_view::npos) return std::string(text);  // inf, nan
  std::string sign;
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c == '-') {
      sign = "-";
    } else if (c != '.') {
      digits.push_back(c);
    }
  }
  int exponent = 0;
  const std::string_view exponent_text = text.substr(e + 1);
  (void)std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                        exponent_text.data() + exponent_text.size(), exponent);
  const long point = 1L + exponent;  // digits before the decimal point
  const auto length = static_cast<long>(digits.size());
  if (point <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  if (point >= length)
    return sign + digits + std::string(static_cast<std::size_t>(point - length), '0');
  return sign + digits.substr(0, static_cast<std::size_t>(point)) + "." +
         digits.substr(static_cast<std::size_t>(point));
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
  save_store_entries(state,
                     {{keys::kProviderKind, std::string(provider_kind_text(settings.kind))},
                      {keys::kProviderModel, std::move(settings.model)},
                      {keys::kProviderBaseUrl, std::move(settings.base_url)},
                      {keys::kProviderLocale, std::move(settings.locale)},
                      {keys::kProviderTemperature, temperature_setting_text(settings.temperature)},
                      {keys::kProviderMaxTokens, std::to_string(settings.max_tokens)},
                      {keys::kProviderSystemPrompt, std::move(settings.system_prompt)},
                      {keys::kProviderApiKey, std::nullopt}});
}

void set_ui_locale(AppState& state, std::string_view locale) {
  state.provider_settings.write()->locale = std::string(locale);
  save_provider_settings(state);
  show_kept_texts_in(state, locale == "ru-RU");
}

}  // namespace vy::app
