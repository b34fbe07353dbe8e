#pragma once
// The install job: brings the package of the update the last check found into the state folder
// (desktop-updates/{version}/{file name}), proves it (SHA-256 digest and RSA signature), starts
// its installer and ends the program. Every manifest field is checked before the network or the
// disk is touched, in a fixed order, and a manifest that is not newer than the running version is
// refused (the signature covers only the bytes, so an older signed package relabelled as new must
// not install). A verified file already in place is reused without a request.
//
// A manifest that announces a size over the environment's limit is refused before anything is
// fetched; the download is capped at the smaller of the two sizes (the limit when the manifest
// gives none): past it the job fails with "update package larger than N bytes". A download that
// runs out of its time limit fails with "update download timed out" ("время загрузки обновления
// истекло"). A download that fails or is cancelled leaves no partial file behind.
//
// Each failure ends the job with "Update install failed: {e}", the update still known. Every
// progress step and the end ask for a redraw. The job holds no lock while it waits for the network
// or the disk.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "app/services/update/installer_scripts.h"
#include "app/services/update/launcher.h"
#include "app/state/app_state.h"

namespace vy::app {

inline constexpr std::chrono::milliseconds kUpdateDownloadTimeLimit{std::chrono::seconds(120)};
// The most a package may hold.
inline constexpr std::uint64_t kDefaultMaxUpdatePackageBytes = 512 * 1024 * 1024;

struct UpdateInstallEnvironment {
  // The verifying key, PEM SubjectPublicKeyInfo (update_public_key_pem() in the application).
  std::string public_key_pem;
  // Starts the installer's PowerShell command.
  std::shared_ptr<Launcher> launcher;
  // Where the running program lives (current_install_location() in the application).
  InstallLocation install_location;
  // Ends the program once the installer runs: std::_Exit in the application.
  std::function<void(int exit_status)> exit;
  // The whole download, from connecting to the last byte.
  std::chrono::milliseconds download_time_limit = kUpdateDownloadTimeLimit;
  // The most a package may hold, whatever its manifest says (a smaller size it gives is the cap).
  std::uint64_t max_package_bytes = kDefaultMaxUpdatePackageBytes;
};

// The environment of the application: the built-in key, the system launcher, this executable's
// folder, std::_Exit and the 120-second limit.
UpdateInstallEnvironment application_install_environment();

void install_desktop_update(const std::shared_ptr<AppState>& state, const UpdateInstallJob& job,
                            const UpdateInstallEnvironment& environment, std::stop_token stop = {});

}  // namespace vy::app
