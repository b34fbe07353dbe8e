#pragma once
// The update operations behind the settings panel and the window's start: checking for an update
// (by hand or once automatically), downloading and installing it, saving the update settings, and
// the panel's button label and status text. The network and the disk are the jobs'
// (service_jobs.h). Where the native updater cannot run (Linux), checking and installing only say
// so.

#include <memory>
#include <string>

#include "app/state/app_state.h"

namespace vy::app {

// Starts a check unless one (or an install) is running.
void check_for_updates(const std::shared_ptr<AppState>& state);
// The launch's one automatic check: only when the updater can run, automatic checks are on and no
// check has been started in this run.
void auto_check_updates_once(const std::shared_ptr<AppState>& state);
// Starts the install of the update the last check found, unless a check or install is running.
void download_and_install_update(const std::shared_ptr<AppState>& state);
// Writes the update settings to app-kv.json (failed writes are ignored).
void save_update_settings(AppState& state);

// "Working...", "Install" or "Check".
std::string update_button_label(const AppState& state);
// The download's byte counts while there are any, else the status line.
std::string update_status_text(const AppState& state);

}  // namespace vy::app
