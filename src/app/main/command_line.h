#pragma once
// The program's command line: ostrel [--help | --version] [folder]. "--" ends the options, so a
// folder whose name starts with "-" can be given after it.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/support/result.h"

namespace vy::app {

struct CommandLine {
  enum class Action { Run, ShowHelp, ShowVersion };
  Action action = Action::Run;
  std::optional<std::string> folder;  // the folder to open as the workspace
};

// The arguments after the program name. An unknown option or a second folder is an error whose
// message names it.
Result<CommandLine> parse_command_line(std::span<const char* const> args);

// The text of --help, ending with a line feed.
std::string usage_text();

// "Ostrel <version>" and a line feed: the text of --version.
std::string version_text();

// What main does with the command line before anything else: prints the help or the version to
// standard output (exit status 0), or the error and the usage to standard error (exit status 2).
// Returns the exit status when the program should stop here, nullopt when it should run.
std::optional<int> handle_command_line(int argc, const char* const* argv,
                                       std::optional<std::string>* folder);

}  // namespace vy::app
