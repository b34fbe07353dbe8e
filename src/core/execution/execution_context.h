#pragma once
// What every project command run shares: the canonical workspace root, the locale of its messages,
// the sandbox settings, the time limit, the output cap and the once-per-context Docker answer; the
// plain description of a command; and the check that keeps a working folder inside the root.
//
// Calling order of a run (see run_command.h): new_execution_context (once per job or tool call),
// confine_cwd for a relative folder (cwd_outside_root_error when it gives nothing),
// prepare_execution, then the start of the process.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/execution/docker_availability.h"
#include "core/support/result.h"

namespace vy {

// Passed to Docker exactly as they stand; no setting, file or variable changes them.
struct SandboxConfig {
  std::string rust_image;     // "cargo", "rustc"
  std::string node_image;     // "node", "npm", "pnpm", "yarn", "bun"
  std::string default_image;  // every other program
  std::string cpus;
  std::string memory;
  std::string pids_limit;
  friend bool operator==(const SandboxConfig&, const SandboxConfig&) = default;
};

// rust:1.78-slim, node:20-slim, debian:bookworm-slim, 1.0 CPU, 2048m, 256 processes.
SandboxConfig default_sandbox_config();

// A command as data: the program as written (a PATH name or a path), each argument passed as one
// argument (no shell), and the working folder relative to the workspace root (absent: the root).
struct CommandSpec {
  std::string program;
  std::vector<std::string> args;
  std::optional<std::string> cwd_rel;
  friend bool operator==(const CommandSpec&, const CommandSpec&) = default;
};

inline constexpr std::chrono::milliseconds kDefaultCommandTimeout{60'000};
inline constexpr std::size_t kDefaultMaxOutputChars = 120'000;
// The Docker probe and the image check count as "no" when they take longer than this.
inline constexpr std::chrono::milliseconds kDefaultDockerCheckTimeout{10'000};

// One per run or per job; lent by reference to every step of a run. Move-only.
struct ExecutionContext {
  std::filesystem::path root;  // canonical; an existing folder
  std::string locale;          // UI locale code, for the message catalogue
  SandboxConfig sandbox = default_sandbox_config();
  std::chrono::milliseconds timeout = kDefaultCommandTimeout;  // counted from the process start
  std::size_t max_output_chars = kDefaultMaxOutputChars;       // per captured stream, characters
  std::chrono::milliseconds docker_check_timeout = kDefaultDockerCheckTimeout;
  // Overrides of the IDE's environment for local runs (a value sets, nullopt removes), for callers
  // that must keep variables away from the programs they start.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::unique_ptr<DockerAvailability> docker_available = std::make_unique<DockerAvailability>();
};

// Canonicalises the root: its file-system error when that fails, "execution-invalid-root" (in the
// locale) when the result is not a folder. No Docker probe here.
Result<ExecutionContext> new_execution_context(std::filesystem::path root, std::string locale);

// The working folder for `cwd_rel` below `root`, purely by text (nothing on disk is read, links
// inside are not followed). "/" and "\" both separate; "." and empty parts are skipped; ".." goes
// up one level but never above the root. nullopt for an absolute path (leading "/" or "\"), a
// drive form ("C:", "C:\x", "C:x"), a NUL byte or a ".." that would leave the root. Empty gives
// the root.
std::optional<std::filesystem::path> resolve_cwd(const std::filesystem::path& root,
                                                 std::string_view cwd_rel);

// The folder a command runs in: resolve_cwd below the canonical root, then the real location of
// every part of it that exists, so a symbolic link leading out of the root (or one that cannot be
// resolved) gives nullopt as well. A part that does not exist is not looked at; the start of the
// program then fails.
std::optional<std::filesystem::path> confine_cwd(const std::filesystem::path& canonical_root,
                                                 std::string_view cwd_rel);

// "execution-cwd-outside-root" in the context's locale with $cwd = cwd_rel as the caller gave it.
Error cwd_outside_root_error(const ExecutionContext& context, std::string_view cwd_rel);

}  // namespace vy
