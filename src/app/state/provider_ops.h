#pragma once
// Saving the language-model provider settings and the UI language. The settings go to app-kv.json
// on the calling thread; the API key goes only to the credential store (entry "provider.api_key"),
// through the credential queue.

#include <string>
#include <string_view>

#include "app/state/app_state.h"

namespace vy::app {

// The stored text of a temperature: the shortest decimal that reads back to the same 32-bit value,
// never with an exponent ("0.2", "1", "0.75").
std::string temperature_setting_text(float temperature);

// Writes the provider keys (failed writes are ignored), removes the legacy ide.provider.api_key and
// queues the API key for the credential store (an empty key deletes the entry).
void save_provider_settings(AppState& state);

// Replaces the locale (unchecked) and saves the provider settings; no redraw is asked for.
void set_ui_locale(AppState& state, std::string_view locale);

}  // namespace vy::app
