/*
 * Asks the update server for a newer release and records the outcome in the application state.
 * find_desktop_update does the network part and touches no state; check_desktop_update passes its
 * result to write_check_result and then raises the UI revision, in that order, so the new values
 * are in place when the UI is told.
 */
#include "app/services/update/update_check.h"

#include <utility>

#include "app/services/update/http_status_text.h"
#include "app/services/update/release_version.h"
#include "app/services/update/update_manifest.h"
#include "app/services/update/update_urls.h"
#include "core/net/http_client.h"

namespace vy::app {

Result<std::optional<DesktopUpdateManifest>> find_desktop_update(
    std::string_view server_url, std::string_view current_version,
    std::chrono::milliseconds time_limit, std::stop_token stop) {
  auto base = update_server_base_url(server_url);
  if (!base) return std::unexpected(base.error());
  auto current = parse_release_version(current_version);
  if (!current) return std::unexpected(current.error());
  // The version is sent in its canonical form, so white space or a leading "v" in the given text
  // does not reach the server.
  auto url = update_check_url(*base, current->canonical_text());
  if (!url) return std::unexpected(url.error());

  net::HttpRequest request;
  request.url = std::move(*url);
  request.total_timeout = time_limit;
  auto response = net::http_send(request, std::move(stop));
  if (!response) return std::unexpected(response.error().to_error());
  // Status 204 means no update. It must be handled before the success test, since it is a success
  // status too and would go on to the manifest reader.
  if (response->status == 204) return std::optional<DesktopUpdateManifest>();
  if (!response->is_success()) {
    return fail("desktop update check failed with " + http_status_text(response->status));
  }
  auto manifest = read_desktop_update_manifest(response->body);
  if (!manifest) return std::unexpected(manifest.error());
  auto offered = parse_release_version(manifest->version);
  if (!offered) return std::unexpected(offered.error());
  // The offer must be strictly newer: the same or an older version counts as no update, while
  // 1.2.0+1 is offered to 1.2.0.
  if (*offered > *current) return std::optional<DesktopUpdateManifest>(std::move(*manifest));
  return std::optional<DesktopUpdateManifest>();
}

namespace {

// The one write of the check's result.
void write_check_result(AppState& state, const UpdateCheckJob& job,
                        Result<std::optional<DesktopUpdateManifest>> found) {
  auto update = state.update_state.write();
  // Cleared first, so that failure, no update and a found update all end the busy state.
  update->busy = false;
  if (!found) {
    const std::string& message = found.error().message();
    update->available.reset();
    update->latest_version.reset();
    update->last_error = message;
    update->status =
        (job.russian ? "Не удалось проверить обновления: " : "Update check failed: ") + message;
    return;
  }
  update->updater_supported = kNativeUpdaterSupported;
  update->last_error.reset();
  if (!*found) {
    update->available.reset();
    update->latest_version.reset();
    update->status = job.russian ? "Актуальная версия" : "Up to date";
    return;
  }
  // Copied before the manifest is moved away below, because the status text still needs it.
  const std::string version = (*found)->version;
  update->latest_version = version;
  update->available = std::move(**found);
  update->status = (job.russian ? "Доступно обновление " : "Update ") + version +
                   (job.russian ? "" : " is available");
}

}  // namespace

void check_desktop_update(const std::shared_ptr<AppState>& state, const UpdateCheckJob& job,
                          std::chrono::milliseconds time_limit, std::stop_token stop) {
  write_check_result(
      *state, job,
      find_desktop_update(job.server_url, job.current_version, time_limit, std::move(stop)));
  // The settings panel shows the result.
  raise_ui_revision(*state);
}

}  // namespace vy::app
