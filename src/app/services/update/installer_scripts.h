#pragma once
// Starting a verified package: the one-line PowerShell script of its kind ("msi", "nsis" or
// "portable"), run by a hidden powershell.exe through a Launcher. Every path in a script is a
// PowerShell single-quoted string with each of PowerShell's five single-quote characters doubled;
// cmdlets that take paths get them as -LiteralPath, so no character of a path is a wildcard; and
// msiexec gets the package path in double quotes, so blanks cannot split it.
//
// Package file names are plain names: [A-Za-z0-9._-]+ with the extension of the kind (.msi, .exe
// for nsis, .zip for portable) and something before it other than dots.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/services/update/launcher.h"
#include "core/support/result.h"

namespace vy::app {

// The extension a package of the kind must have (".msi", ".exe", ".zip"); nullopt for another kind.
std::optional<std::string_view> package_extension(std::string_view kind);

// The name is [A-Za-z0-9._-]+ and not "." or "..": "desktop update file name is not a plain file
// name: {name}".
Status check_plain_package_name(std::string_view file_name);
// The name also ends with the kind's extension after a stem that is not only dots: "desktop update
// file name must end with {ext} for a {kind} package: {name}".
Status check_package_name_for_kind(std::string_view file_name, std::string_view kind);

// `text` between single quotes, with every ', ‘, ’, ‚ and ‛ in it doubled.
std::string powershell_quote(std::string_view text);

// The scripts. Paths are given as text; the portable one also takes the staging folder, the install
// folder and the program to start again.
Result<std::string> msi_script(std::string_view package);
std::string nsis_script(std::string_view package, const std::optional<std::string>& install_dir);
std::string portable_script(std::string_view package, std::string_view stage,
                            std::string_view install_dir, std::string_view program);

// powershell.exe -NoProfile -WindowStyle Hidden -Command {script}.
LaunchCommand powershell_command(std::string script);

// Where the running program lives: the folder of /proc/self/exe and the executable's file name,
// each nullopt when unknown.
struct InstallLocation {
  std::optional<std::filesystem::path> folder;
  std::optional<std::string> program_file_name;
};
InstallLocation current_install_location();
std::optional<std::filesystem::path> current_install_dir();

// Starts an msi or nsis package ("unsupported desktop update package kind: {kind}" otherwise).
Status launch_installer(const std::filesystem::path& package, std::string_view kind,
                        const InstallLocation& location, Launcher& launcher);
// Unpacks a portable package over the install folder and starts the program again ("failed to
// resolve current install directory" without a folder).
Status launch_portable_update(const std::filesystem::path& package, const InstallLocation& location,
                              Launcher& launcher);

}  // namespace vy::app
