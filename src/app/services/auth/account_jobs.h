#pragma once
// The account session's background jobs: signing in or registering, validating the session's
// token, and telling the server about a sign-out. They run on the runtime's workers, are started by
// the account operations (app/state/account_ops.h) and report only by writing the state.
//
// A sign-in or validation result is dropped when the session's token (or, for a sign-in, its
// server) changed since the job started: a late answer never overwrites a newer session.

#include <memory>
#include <stop_token>

#include "app/services/auth/account_client.h"
#include "app/state/app_state.h"

namespace vy::app {

// On success: the token, mode Profile, "Session updated, validating profile...", the catalogue
// and a validation. On failure: the message and "Authentication failed: {T}"; the token stays.
void auth_sign_in(const std::shared_ptr<AppState>& state, const SignInJob& job,
                  const AccountCallLimits& limits = {}, std::stop_token stop = {});

// On success: the user and an empty status line. Refused as unauthorised: the session ends
// ("Session expired. Sign in again."), token, catalogue and credential entry with it. Any other
// failure keeps the token ("Profile validation failed: {T}").
void auth_validate_profile(const std::shared_ptr<AppState>& state, const ValidateProfileJob& job,
                           const AccountCallLimits& limits = {}, std::stop_token stop = {});

// Sends the sign-out (its outcome is dropped), then closes the account dialog (and asks for a
// redraw) unless a sign-in or validation started after the sign-out.
void auth_logout(const std::shared_ptr<AppState>& state, const LogoutJob& job,
                 const AccountCallLimits& limits = {}, std::stop_token stop = {});

}  // namespace vy::app
