#pragma once
// The update check job: asks the update server whether a release newer than the running one
// exists and records the answer in the update state, in one write at its end, then asks for a
// redraw. The channel is carried but never sent. The job holds no lock while it waits for the
// network.

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

#include "app/state/app_state.h"
#include "app/state/desktop_update_manifest.h"
#include "core/support/result.h"

namespace vy::app {

inline constexpr std::chrono::milliseconds kUpdateCheckTimeLimit{std::chrono::seconds(20)};

// The newer release's manifest, nullopt when there is none (204, or a version not newer), or the
// error whose message the status line quotes. `time_limit` covers the whole exchange.
Result<std::optional<DesktopUpdateManifest>> find_desktop_update(
    std::string_view server_url, std::string_view current_version,
    std::chrono::milliseconds time_limit = kUpdateCheckTimeLimit, std::stop_token stop = {});

// find_desktop_update, then "Up to date", "Update {version} is available" or "Update check failed:
// {e}" with the known update replaced; busy ends, and the platform's updater support is recorded.
void check_desktop_update(const std::shared_ptr<AppState>& state, const UpdateCheckJob& job,
                          std::chrono::milliseconds time_limit = kUpdateCheckTimeLimit,
                          std::stop_token stop = {});

}  // namespace vy::app
