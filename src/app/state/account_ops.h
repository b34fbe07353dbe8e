#pragma once
// The account operations behind the account dialog, the settings panel and the window's start:
// signing in or registering, signing out, validating the stored session, loading the gateway's
// model catalogue and saving the session. Each runs on the thread that calls it, changes one member
// at a time and hands the network to a job of the account services (service_jobs.h). The token is
// kept only in the credential store (entry "auth.token"), reached through the credential queue and
// never under the kv lock.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/state/app_state.h"

namespace vy::app {

// Starts a sign-in (or, with register_account, a registration) at the typed server, normalised; a
// blank one means the default server. Signing in to another server than the current one first
// drops the current token and user, so a token only ever goes to the server that issued it.
void start_sign_in(const std::shared_ptr<AppState>& state, std::string_view server_url,
                   bool register_account, std::string email, std::string password,
                   std::string invite_code);

// Signs out at once (token, user and catalogue emptied, "Signed out"), then tells the server in
// the background.
void sign_out(const std::shared_ptr<AppState>& state);

// Validates the session's token in the background; a blank token only clears user, message and
// busy.
void start_profile_validation(const std::shared_ptr<AppState>& state);

// Opens the account dialog in the mode (kDialogLogin, kDialogRegister or kDialogProfile).
void open_account_dialog(AppState& state, std::uint8_t dialog_mode);

// Saves the server URL to app-kv.json, removes the legacy ide.auth.token_fallback there, and queues
// the token for the credential store (a blank token deletes the entry). Credential failures are
// logged and otherwise ignored: the token then lives in memory for this run.
void persist_account_credentials(AppState& state);

// Loads the catalogue for the session's token in the background; without a token it only empties
// the catalogue.
void refresh_allowed_models(const std::shared_ptr<AppState>& state);

}  // namespace vy::app
