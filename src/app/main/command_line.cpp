/*
 * Turns the arguments into a run with an optional folder or an early exit with its status.
 * handle_command_line drops the program name, lets parse_command_line check all the rest, and only
 * then prints, so a bad argument after --help still gives the error and status 2.
 */
#include "app/main/command_line.h"

#include <cstdio>

#include <fmt/format.h>

#include "app/state/version.h"

namespace vy::app {

Result<CommandLine> parse_command_line(std::span<const char* const> args) {
  CommandLine line;
  bool options_ended = false;
  for (const char* raw : args) {
    const std::string_view arg(raw);
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    // A lone "-" is no option: it falls through and becomes the folder.
    if (!options_ended && arg.size() > 1 && arg.front() == '-') {
      if (arg == "-h" || arg == "--help") {
        line.action = CommandLine::Action::ShowHelp;
      } else if (arg == "-V" || arg == "--version") {
        // Help wins in either order: "-V -h" and "-h -V" both show it.
        if (line.action != CommandLine::Action::ShowHelp) {
          line.action = CommandLine::Action::ShowVersion;
        }
      } else {
        return fail(fmt::format("unknown option '{}'", arg));
      }
      continue;
    }
    // An empty argument also counts as the folder, so another one after it is refused.
    if (line.folder) return fail(fmt::format("unexpected argument '{}'", arg));
    line.folder = std::string(arg);
  }
  return line;
}

std::string usage_text() {
  return "Usage: ostrel [options] [folder]\n"
         "\n"
         "Starts the Ostrel IDE.\n"
         "\n"
         "Options:\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n";
}

std::string version_text() {
  return fmt::format("Ostrel {}\n", kAppVersion);
}

std::optional<int> handle_command_line(int argc, const char* const* argv,
                                       std::optional<std::string>* folder) {
  // An argc of 0 gives an empty span; otherwise argc - 1 would wrap to a huge size.
  const std::span<const char* const> args(argv + (argc > 0 ? 1 : 0),
                                          argc > 0 ? static_cast<size_t>(argc - 1) : 0);
  auto line = parse_command_line(args);
  if (!line) {
    std::fputs(fmt::format("ostrel: {}\n\n{}", line.error().message(), usage_text()).c_str(),
               stderr);
    return 2;
  }
  switch (line->action) {
    case CommandLine::Action::ShowHelp:
      std::fputs(usage_text().c_str(), stdout);
      return 0;
    case CommandLine::Action::ShowVersion:
      std::fputs(version_text().c_str(), stdout);
      return 0;
    case CommandLine::Action::Run:
      break;
  }
  // Reached only when the program goes on; before an early exit *folder stays untouched.
  if (folder != nullptr) *folder = std::move(line->folder);
  return std::nullopt;
}

}  // namespace vy::app
