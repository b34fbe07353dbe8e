/*
 * Builds the PowerShell commands that install a downloaded update and hands them to a Launcher.
 * The name checks accept a plain file name with the extension of its package kind.
 * launch_installer covers the nsis and msi kinds, and launch_portable_update covers the zip, which
 * is unpacked into a staging folder and copied over the install folder. Paths enter a script
 * through powershell_quote, so they stay string literals there. The install folder and program
 * name come from current_install_location or from the caller.
 */
#include "app/services/update/installer_scripts.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "app/state/app_state.h"

namespace vy::app {
namespace {

// PowerShell ends a single-quoted string at any of these; inside one, each is written twice.
constexpr std::array<std::string_view, 5> kSingleQuotes{"'", "\u2018", "\u2019", "\u201A",
                                                        "\u201B"};

// Leaves out separators, colons, blanks and quotes, so a name made of these characters cannot name
// another folder.
bool is_plain_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// Used by launch_portable_update when the running program's file name is not known.
constexpr std::string_view kDefaultProgram = "Ostrel.exe";

}  // namespace

std::optional<std::string_view> package_extension(std::string_view kind) {
  if (kind == "msi") return ".msi";
  if (kind == "nsis") return ".exe";
  if (kind == "portable") return ".zip";
  return std::nullopt;
}

// "." and ".." consist of allowed characters and so need tests of their own. The empty name does
// too, since all_of is true for an empty range.
Status check_plain_package_name(std::string_view file_name) {
  const bool plain = !file_name.empty() && file_name != "." && file_name != ".." &&
                     std::all_of(file_name.begin(), file_name.end(), is_plain_name_char);
  if (!plain) {
    return fail("desktop update file name is not a plain file name: " + std::string(file_name));
  }
  return ok();
}

Status check_package_name_for_kind(std::string_view file_name, std::string_view kind) {
  const std::optional<std::string_view> extension = package_extension(kind);
  if (!extension) return fail("unsupported desktop update package kind: " + std::string(kind));
  // The comparison is case-sensitive, and something other than dots must stand before the
  // extension. "app.zip" passes as portable, while "..zip" leaves the stem "." and is refused. The
  // size test comes first so that the subtraction cannot wrap around.
  const bool matches =
      file_name.size() > extension->size() && file_name.ends_with(*extension) &&
      file_name.substr(0, file_name.size() - extension->size()).find_first_not_of('.') !=
          std::string_view::npos;
  if (!matches) {
    return fail("desktop update file name must end with " + std::string(*extension) + " for a " +
                std::string(kind) + " package: " + std::string(file_name));
  }
  return ok();
}

// Gives a complete single-quoted literal, outer quotes included: "it's" becomes 'it''s' and an
// empty text becomes ''. Nothing else needs escaping, because PowerShell expands no variables
// inside single quotes.
std::string powershell_quote(std::string_view text) {
  std::string quoted = "'";
  std::size_t at = 0;
  while (at < text.size()) {
    bool doubled = false;
    for (std::string_view quote : kSingleQuotes) {
      // The typographic quotes take three bytes each in UTF-8, so they are compared as a prefix
      // and skipped whole.
      if (text.substr(at).starts_with(quote)) {
        quoted.append(quote).append(quote);
        at += quote.size();
        doubled = true;
        break;
      }
    }
    if (!doubled) quoted.push_back(text[at++]);
  }
  quoted.push_back('\'');
  return quoted;
}

Result<std::string> msi_script(std::string_view package) {
  // msiexec splits its command line at blanks; a double quote cannot be escaped there.
  if (package.find('"') != std::string_view::npos) {
    return fail("desktop update package path holds a double quote: " + std::string(package));
  }
  // The double quotes go inside the PowerShell literal, since the outer single quotes are gone by
  // the time msiexec sees its command line. They keep a path with blanks together as one argument.
  return "Start-Sleep -Seconds 1; Start-Process -FilePath 'msiexec.exe' -ArgumentList @('/i', " +
         powershell_quote("\"" + std::string(package) + "\"") + ", '/passive', '/norestart')";
}

std::string nsis_script(std::string_view package, const std::optional<std::string>& install_dir) {
  std::string arguments = "'/S'";
  // NSIS requires /D= to be the last argument and takes the rest of the line as the folder, so the
  // path gets no double quotes even when it holds blanks. Any new argument must go before it.
  if (install_dir) arguments += ", " + powershell_quote("/D=" + *install_dir);
  return "Start-Sleep -Seconds 1; Start-Process -FilePath " + powershell_quote(package) +
         " -ArgumentList @(" + arguments + ")";
}

// Clears an old staging folder, unpacks into a new one, copies the contents over the install
// folder, removes the staging folder and starts the program if it exists. With 'Stop' a failed
// step ends the script, so a broken archive is never copied. Files in the install folder that the
// package does not contain stay there. -LiteralPath keeps brackets in a path from acting as
// wildcards.
std::string portable_script(std::string_view package, std::string_view stage,
                            std::string_view install_dir, std::string_view program) {
  const std::string p = powershell_quote(package);
  const std::string s = powershell_quote(stage);
  const std::string f = powershell_quote(install_dir);
  const std::string x = powershell_quote(program);
  return "$ErrorActionPreference = 'Stop'; Start-Sleep -Seconds 2; if (Test-Path -LiteralPath " +
         s + ") { Remove-Item -LiteralPath " + s +
         " -Recurse -Force }; [System.IO.Directory]::CreateDirectory(" + s +
         ") | Out-Null; Expand-Archive -Force -LiteralPath " + p + " -DestinationPath " + s +
         "; Get-ChildItem -LiteralPath " + s + " -Force | Copy-Item -Destination " + f +
         " -Recurse -Force; Remove-Item -LiteralPath " + s +
         " -Recurse -Force; if (Test-Path -LiteralPath " + x + ") { Start-Process -FilePath " + x +
         " }";
}

LaunchCommand powershell_command(std::string script) {
  // The script is one argument after -Command, and -NoProfile keeps the user's profile scripts
  // from running first.
  return LaunchCommand{"powershell.exe",
                       {"-NoProfile", "-WindowStyle", "Hidden", "-Command", std::move(script)}};
}

// Reads the link /proc/self/exe. If that fails, both fields stay empty, and callers must handle a
// location without a folder.
InstallLocation current_install_location() {
  InstallLocation location;
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return location;
  // A root path is its own parent, so the comparison keeps the root itself from being reported as
  // an install folder.
  if (executable.has_parent_path() && executable.parent_path() != executable) {
    location.folder = executable.parent_path();
  }
  if (executable.has_filename()) location.program_file_name = path_text(executable.filename());
  return location;
}

std::optional<std::filesystem::path> current_install_dir() {
  return current_install_location().folder;
}

// The portable kind is refused here like an unknown one, as it goes through
// launch_portable_update. Only nsis uses the location, and without a folder the installer is run
// without /D=.
Status launch_installer(const std::filesystem::path& package, std::string_view kind,
                        const InstallLocation& location, Launcher& launcher) {
  const std::string package_text = path_text(package);
  std::string script;
  if (kind == "nsis") {
    std::optional<std::string> folder;
    if (location.folder) folder = path_text(*location.folder);
    script = nsis_script(package_text, folder);
  } else if (kind == "msi") {
    auto msi = msi_script(package_text);
    if (!msi) return std::unexpected(msi.error());
    script = std::move(*msi);
  } else {
    return fail("unsupported desktop update package kind: " + std::string(kind));
  }
  return launcher.launch(powershell_command(std::move(script)));
}

Status launch_portable_update(const std::filesystem::path& package, const InstallLocation& location,
                              Launcher& launcher) {
  if (!location.folder) return fail("failed to resolve current install directory");
  // The package name ends in ".zip" after a stem that is not only dots, so the staging folder is
  // never the package itself, nor its version folder.
  std::filesystem::path stage = package;
  // Strips the last extension only, so "app-1.2.3.zip" is staged in "app-1.2.3" beside the
  // package.
  stage.replace_extension();
  // The script deletes the staging folder with all it holds, so a path that equals the package or
  // names no folder of its own must not get through.
  if (stage == package || stage.filename().empty() || stage.filename() == "." ||
      stage.filename() == "..") {
    return fail("desktop update package has no extension to strip: " + path_text(package));
  }
  const std::filesystem::path program =
      *location.folder / location.program_file_name.value_or(std::string(kDefaultProgram));
  return launcher.launch(powershell_command(portable_script(
      path_text(package), path_text(stage), path_text(*location.folder), path_text(program))));
}

}  // namespace vy::app
