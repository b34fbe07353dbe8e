#pragma once
// The one run sequence of every project command (terminal commands, workspace tasks, diagnostics,
// the assistant's command tools, the apply-and-verify checks):
//
//   auto context = new_execution_context(root, locale);            // once per job or tool call
//   auto output = run_command_streaming(*context, spec, on_line, stop);
//
// It resolves the working folder against the context's root, asks prepare_execution for a local
// or a sandboxed run, starts the process (its own process group, stdin from /dev/null), reads
// stdout and stderr as lossily decoded UTF-8 lines, hands every line to `on_line` as it arrives and
// keeps the newest max_output_chars characters of each stream. The call blocks the calling job's
// thread until the run has ended; `on_line` is called on that thread, in arrival order, never
// concurrently.
//
// A run ends:
// - when the process has exited and both pipes have closed: `success` is exit code 0;
// - 200 ms after the process exited when a background process still holds a pipe (`server &`);
//   the rest of the process group is then killed and the exit code still decides `success`;
// - at the context's time limit, counted from the process start: the group is killed, a sandboxed
//   run's container removed, and stderr ends with "execution-timeout" (not given to on_line);
// - when `stop` is requested: the group is killed, a sandboxed run's container removed, and the
//   output carries `cancelled` (the caller's job is being aborted and should report nothing).
// The process group is killed whenever the run ends, so nothing it started outlives it.

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/execution/execution_context.h"
#include "core/process/process.h"
#include "core/support/result.h"

namespace vy {

// One output line without its line end (and without a CR before it).
struct OutputLine {
  std::string text;
  OutputStream stream = OutputStream::Stdout;
  friend bool operator==(const OutputLine&, const OutputLine&) = default;
};

// The line is only valid during the call; copy what must be kept.
using OutputLineCallback = std::function<void(const OutputLine& line)>;

// The outcome of a run that started its process.
struct CommandOutput {
  // Every line taken, each followed by "\n", cut to the newest max_output_chars characters.
  std::string stdout_text;
  // The same; begins with the plan's warning line when there is one and, after a time-out, ends
  // with the time-out message and "\n" (outside the cap).
  std::string stderr_text;
  bool success = false;  // exited by itself with code 0 before the time limit
  bool timed_out = false;
  bool cancelled = false;
  // How the process ended when it ended by itself: its exit code, or the signal that killed it.
  std::optional<int> exit_code;
  std::optional<int> exit_signal;
  friend bool operator==(const CommandOutput&, const CommandOutput&) = default;
};

// How long a run waits, after its process exited, for pipes that a background process holds.
inline constexpr std::chrono::milliseconds kExitGrace{200};

// Errors (nothing captured): the working folder outside the root ("execution-cwd-outside-root",
// nothing started), a program that cannot be started (the OS text), a failed wait.
Result<CommandOutput> run_command_streaming(const ExecutionContext& context,
                                            std::string_view program,
                                            const std::vector<std::string>& args,
                                            const std::optional<std::string>& cwd_rel,
                                            const OutputLineCallback& on_line,
                                            std::stop_token stop = {});

Result<CommandOutput> run_command_streaming(const ExecutionContext& context,
                                            const CommandSpec& command,
                                            const OutputLineCallback& on_line,
                                            std::stop_token stop = {});

}  // namespace vy
