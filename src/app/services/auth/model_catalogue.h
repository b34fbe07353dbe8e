#pragma once
// The model catalogue job: asks the gateway which models the account may use, keeps them as
// allowed_models (asking for a redraw) and makes sure the provider settings name one of them.
// Failures only log a
// warning; the previous catalogue stays. A list that arrives after the session's token changed is
// dropped.

#include <memory>
#include <stop_token>
#include <vector>

#include "app/services/auth/account_client.h"
#include "app/state/app_state.h"

namespace vy::app {

// The entries whose provider names a known kind (parse_provider_kind), in order, duplicates kept.
std::vector<AllowedModel> allowed_models_from(const AllowedModelsResponse& response);

void fetch_allowed_models(const std::shared_ptr<AppState>& state, const AllowedModelsJob& job,
                          const AccountCallLimits& limits = {}, std::stop_token stop = {});

}  // namespace vy::app
