#pragma once
// How the tools run programs (run_tests, check_syntax, run_workspace_task, the git tools): one
// command as data, what a run yields, and the runner the command tools go through. A run resolves
// the working folder against the canonical workspace root, starts the program directly (no shell)
// with the IDE's environment minus the provider keys, captures both streams as lossily decoded
// lines within the cap, and stops the program at the time limit or when the call is abandoned.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/result.h"

namespace vy {

// The program as written (a PATH name or a path), each argument passed as one argument, and the
// working folder relative to the workspace root (absent: the root).
struct ToolCommand {
  std::string program;
  std::vector<std::string> args;
  std::optional<std::string> cwd_rel;
  friend bool operator==(const ToolCommand&, const ToolCommand&) = default;
};

// One run of a tool call: where, in which locale its messages are worded, and its limits.
struct ToolCommandRun {
  std::filesystem::path workspace_root;
  std::string locale;
  ToolCommand command;
  std::chrono::milliseconds time_limit{60'000};  // counted from the start of the program
  std::size_t output_cap = 120'000;              // characters kept of each stream, the newest
};

struct ToolCommandOutput {
  // Every line taken, each followed by "\n", cut to the newest output_cap characters.
  std::string stdout_text;
  // The same; after a time-out it ends with "execution-timeout" and "\n", outside the cap.
  std::string stderr_text;
  bool success = false;  // exited by itself with code 0 within the time limit
};

// A program that ran and failed is an output with success false. Errors: the root cannot be
// canonicalised (the OS text) or is no folder ("execution-invalid-root"), a working folder outside
// the root, also through a symbolic link ("execution-cwd-outside-root", nothing started), a
// program that cannot be started (the OS text), a run abandoned through `stop` ("command
// cancelled").
using ToolCommandRunner =
    std::function<Result<ToolCommandOutput>(const ToolCommandRun& run, std::stop_token stop)>;

// Always a local process; the git tools use it whatever runs the other commands.
Result<ToolCommandOutput> run_local_tool_command(const ToolCommandRun& run, std::stop_token stop);

// The runner of the command tools and the task tools when the tool context names none: the IDE's
// execution layer, which runs the command in the workspace's Docker sandbox when that is on and
// Docker answers (its warning line leads stderr when it does not), locally otherwise.
ToolCommandRunner default_tool_command_runner();

// The variables that hold a provider key; no program started for the assistant sees them.
inline constexpr std::string_view kProviderKeyVariables[] = {"DEEPSEEK_API_KEY", "OLLAMA_API_KEY"};

// "python" becomes "python3" when no python but a python3 is on PATH; other programs stay.
std::string program_for_this_system(std::string program);

}  // namespace vy
