/*
 * Drives checking and installing through the shared update_state. Both claim its busy flag, copy
 * what their job needs and end their write access before handing the job to the current service
 * jobs, so a check and an install cannot be started over each other. Paths that start no job clear
 * the flag themselves; after a hand-over nothing here clears it. The label and the status text are
 * derived from the same state.
 */
#include "app/state/update_ops.h"

#include <string>
#include <utility>

#include "app/state/store_saves.h"

namespace vy::app {
namespace {

constexpr std::string_view kUnsupported = "Native updater is unsupported on this platform";
constexpr std::string_view kUnsupportedRu = "Native updater не поддерживается на этой платформе";

}  // namespace

void check_for_updates(const std::shared_ptr<AppState>& state) {
  const bool russian = ui_locale_is_russian(*state);
  UpdateCheckJob job;
  bool supported = false;
  {
    // Testing and setting busy share one write access, so two callers cannot both pass the test.
    // The scope ends before the job starts or the state is written again below.
    auto update = state->update_state.write();
    if (update->busy) return;
    update->busy = true;
    update->checked = true;
    update->status = russian ? "Проверка обновлений" : "Checking for updates";
    update->last_error.reset();
    update->progress.reset();
    job.server_url = update->settings.server_url;
    job.channel = update->settings.channel;
    job.current_version = update->current_version;
    supported = update->updater_supported;
  }
  if (supported) {
    job.russian = russian;
    (void)current_service_jobs(*state)->check_desktop_update(state, std::move(job));
    return;
  }
  // No job will run to end this check, so busy is released here; left set, it would turn away
  // later checks and installs.
  auto update = state->update_state.write();
  update->busy = false;
  update->status = std::string(russian ? kUnsupportedRu : kUnsupported);
}

void auto_check_updates_once(const std::shared_ptr<AppState>& state) {
  {
    auto update = state->update_state.write();
    if (!update->updater_supported || !update->settings.auto_check || update->checked ||
        update->busy) {
      return;
    }
    // Marked before the check itself starts, so a second automatic call arriving in between
    // returns above. A check by hand sets the same flag and so uses up the automatic one.
    update->checked = true;
  }
  check_for_updates(state);
}

void download_and_install_update(const std::shared_ptr<AppState>& state) {
  const bool russian = ui_locale_is_russian(*state);
  UpdateInstallJob job;
  std::optional<DesktopUpdateManifest> known;
  bool supported = false;
  {
    auto update = state->update_state.write();
    if (update->busy) return;
    // A copy, so the state keeps its manifest when the job takes this one by move.
    known = update->available;
    update->last_error.reset();
    update->busy = true;
    if (known) {
      update->status = russian ? "Загрузка обновления" : "Downloading update";
    } else {
      update->status = russian ? "Обновление недоступно" : "No update available";
    }
    update->progress = UpdateProgress{};
    job.server_url = update->settings.server_url;
    job.current_version = update->current_version;
    supported = update->updater_supported;
  }
  // The status was already set in the scope above; only busy is left to release.
  if (!known) {
    state->update_state.write()->busy = false;
    return;
  }
  if (!supported) {
    auto update = state->update_state.write();
    update->busy = false;
    update->status = std::string(russian ? kUnsupportedRu : kUnsupported);
    return;
  }
  job.manifest = std::move(*known);
  job.russian = russian;
  (void)current_service_jobs(*state)->install_desktop_update(state, std::move(job));
}

void save_update_settings(AppState& state) {
  // Copied out, so the read access has ended before the store is written.
  const UpdateSettings settings = state.update_state.read()->settings;
  save_store_entries(state, {{keys::kUpdateServerUrl, settings.server_url},
                             {keys::kUpdateChannel, settings.channel},
                             {keys::kUpdateAutoCheck, settings.auto_check ? "true" : "false"}});
}

std::string update_button_label(const AppState& state) {
  const bool russian = ui_locale_is_russian(state);
  auto update = state.update_state.read();
  if (update->busy) return russian ? "Выполняется..." : "Working...";
  if (update->available) return russian ? "Установить" : "Install";
  return russian ? "Проверить" : "Check";
}

std::string update_status_text(const AppState& state) {
  const bool russian = ui_locale_is_russian(state);
  auto update = state.update_state.read();
  // 512 bytes of 2048 give "512 / 2048 bytes"; a missing or zero total falls through to the bare
  // count, shown only while busy.
  if (update->progress && update->progress->total && *update->progress->total != 0) {
    return std::to_string(update->progress->downloaded) + " / " +
           std::to_string(*update->progress->total) + (russian ? " байт" : " bytes");
  }
  if (update->progress && update->busy) {
    return std::to_string(update->progress->downloaded) + (russian ? " байт" : " bytes");
  }
  return update->status;
}

}  // namespace vy::app
