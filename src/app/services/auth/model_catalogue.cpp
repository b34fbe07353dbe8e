#include "app/services/auth/model_catalogue.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

namespace vy::app {

std::vector<AllowedModel> allowed_models_from(const AllowedModelsResponse& response) {
  std::vector<AllowedModel> models;
  for (const AllowedModelDto& entry : response.models) {
    if (auto kind = parse_provider_kind(entry.provider)) {
      models.push_back(AllowedModel{*kind, entry.model});
    }
  }
  return models;
}

void fetch_allowed_models(const std::shared_ptr<AppState>& state, const AllowedModelsJob& job,
                          const AccountCallLimits& limits, std::stop_token stop) {
  auto answer = list_allowed_models(job.server_url, job.token, limits, stop);
  if (!answer) {
    spdlog::warn("Failed to fetch available models: {}", answer.error().display_text());
    return;
  }
  std::vector<AllowedModel> models = allowed_models_from(*answer);
  if (state->account.read()->token != job.token) return;
  if (!models.empty()) {
    auto settings = state->provider_settings.write();
    const bool listed = std::any_of(models.begin(), models.end(), [&](const AllowedModel& entry) {
      return entry.provider == settings->kind && entry.model == settings->model;
    });
    if (!listed) {
      settings->kind = models.front().provider;
      settings->model = models.front().model;
    }
  }
  // Checked again with the list taken in the documented order (account, then allowed_models), so
  // a sign-out that happened meanwhile wins.
  {
    auto account = state->account.read();
    if (account->token != job.token) return;
    *state->allowed_models.write() = std::move(models);
  }
  // The model picker and the settings panel show the list.
  raise_ui_revision(*state);
}

}  // namespace vy::app
