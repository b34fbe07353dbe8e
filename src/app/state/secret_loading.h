#pragma once
// The secrets at start. The account token and the provider API key are read through the credential
// queue once the window is open; until an answer arrives they stay empty, and each answer raises
// ui_revision. A secret that an older version kept in app-kv.json (ide.auth.token_fallback,
// ide.provider.api_key) is the fallback when the store has no entry or cannot be asked, and it
// moves to the store: it leaves app-kv.json only once a durable store (the Secret Service, not the
// memory fallback) has taken it. A move that fails leaves it in the file for the next start.

#include <memory>

#include "app/state/app_state.h"

namespace vy::app {

// Queues the reads (and the moves their answers call for) and returns at once.
void start_loading_secrets(const std::shared_ptr<AppState>& state);

}  // namespace vy::app
