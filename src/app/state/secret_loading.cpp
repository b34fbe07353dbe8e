#include "app/state/secret_loading.h"

#include <spdlog/spdlog.h>

#include <array>
#include <string>
#include <utility>

#include "app/state/account_ops.h"
#include "app/state/store_saves.h"
#include "core/support/unicode.h"

namespace vy::app {
namespace {

struct SecretSlot {
  std::string_view account;     // the credential entry
  std::string_view legacy_key;  // where an older version kept it in app-kv.json
  // Puts the loaded secret into the state unless it was set meanwhile (the newer value wins).
  void (*apply)(const std::shared_ptr<AppState>& state, std::string secret);
};

// A stored session is checked with the server as soon as it is known, so the start ends signed in
// (the profile and the model catalogue) or with the check's failure.
void apply_token(const std::shared_ptr<AppState>& state, std::string token) {
  bool signed_in = false;
  {
    auto account = state->account.write();
    if (!account->token.empty()) return;
    account->token = std::move(token);
    signed_in = !trim_white_space(account->token).empty();
    if (signed_in) account->dialog_mode = kDialogProfile;
  }
  raise_ui_revision(*state);
  if (signed_in) start_profile_validation(state);  // a validated profile loads the catalogue too
}

void apply_api_key(const std::shared_ptr<AppState>& state, std::string key) {
  {
    auto settings = state->provider_settings.write();
    if (!settings->api_key.empty()) return;
    settings->api_key = std::move(key);
  }
  raise_ui_revision(*state);
}

constexpr std::array<SecretSlot, 2> kSecretSlots{{
    {kAccountTokenCredential, keys::kAuthTokenFallback, apply_token},
    {kProviderApiKeyCredential, keys::kProviderApiKey, apply_api_key},
}};

std::optional<std::string> legacy_value(const AppState& state, std::string_view key) {
  auto kv = state.kv.read();
  auto found = kv->entries.find(std::string(key));
  if (found == kv->entries.end()) return std::nullopt;
  return found->second;
}

// Drops the legacy entry from app-kv.json, unless it changed meanwhile.
void remove_legacy(AppState& state, std::string_view key, const std::string& moved) {
  // A failed save is logged and shown (store_saves.h); the entry is gone from memory and the next
  // successful save drops it from the file.
  save_store_change(state, [&](KvStore& kv) {
    auto found = kv.entries.find(std::string(key));
    if (found == kv.entries.end() || found->second != moved) return false;
    return static_cast<bool>(kv_put(kv, key, std::nullopt));
  });
}

void move_legacy_secret(const std::shared_ptr<AppState>& state, const SecretSlot& slot,
                        std::string legacy) {
  if (legacy.empty()) {
    remove_legacy(*state, slot.legacy_key, legacy);  // nothing to keep
    return;
  }
  if (!state->credentials->durable()) {
    spdlog::info("{} stays in app-kv.json: no Secret Service to move it to", slot.legacy_key);
    return;
  }
  std::string secret = legacy;
  state->credentials->write(
      std::string(slot.account), std::move(secret),
      [state, &slot, legacy = std::move(legacy)](Status written) {
        if (!written) {
          spdlog::warn("could not move {} to the credential store ({}); it stays in app-kv.json",
                       slot.legacy_key, written.error().message());
          return;
        }
        if (state->credentials->durable()) remove_legacy(*state, slot.legacy_key, legacy);
      });
}

void load_secret(const std::shared_ptr<AppState>& state, const SecretSlot& slot) {
  state->credentials->read(
      std::string(slot.account), [state, &slot](Result<std::optional<std::string>> answer) {
        std::optional<std::string> legacy = legacy_value(*state, slot.legacy_key);
        if (!answer) {
          // The legacy value stands in, and stays in the file until a later start can move it.
          spdlog::warn("credential store: reading {} failed: {}", slot.account,
                       answer.error().message());
          slot.apply(state, legacy.value_or(""));
          return;
        }
        if (*answer) {
          // The store's own entry wins over a legacy copy, which then has no reason to stay.
          slot.apply(state, std::move(**answer));
          if (legacy && state->credentials->durable()) {
            remove_legacy(*state, slot.legacy_key, *legacy);
          }
          return;
        }
        slot.apply(state, legacy.value_or(""));
        if (legacy) move_legacy_secret(state, slot, std::move(*legacy));
      });
}

}  // namespace

void start_loading_secrets(const std::shared_ptr<AppState>& state) {
  for (const SecretSlot& slot : kSecretSlots) load_secret(state, slot);
}

}  // namespace vy::app
