#pragma once
// The throw-away Docker container a project command runs in when Docker and its image are at hand:
// only the workspace is visible (its .git read-only), no network, no capabilities, limited
// processes, CPU and memory, the IDE's own user and a small writable /tmp.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/execution/execution_context.h"
#include "core/process/process.h"

namespace vy {

struct SandboxRunSpec {
  std::filesystem::path root;  // mounted at /workspace
  std::string image;
  std::string workdir;  // "/workspace" or "/workspace/<folder below the root>"
  std::string program;
  std::vector<std::string> args;
  std::string container_name;  // "vyide-" and a fresh version-4 UUID
  SandboxConfig sandbox;
  friend bool operator==(const SandboxRunSpec&, const SandboxRunSpec&) = default;
};

// The image for a program, by exact name: cargo and rustc the Rust image; node, npm, pnpm, yarn and
// bun the Node image; anything else the default image.
std::string sandbox_image_for(const SandboxConfig& sandbox, std::string_view program);

// The docker run for a program in `cwd` (a folder below the context's root, or the root itself).
// Pure apart from the random container name.
SandboxRunSpec build_sandbox_spec(const ExecutionContext& context, std::string_view program,
                                  const std::vector<std::string>& args,
                                  const std::filesystem::path& cwd);

// A --mount value with its source field CSV-quoted, so no character of the path can add or change
// a field.
std::string bind_mount_option(const std::filesystem::path& source, std::string_view target,
                              bool read_only);

// "docker run --rm --init ..." ending in the image, the program and its arguments; the workspace
// is bind-mounted at /workspace and, when the root holds a .git, that read-only on top.
ProcessSpec docker_run_command(const SandboxRunSpec& spec);

// "docker rm -f <container>", waited for at most `time_limit`; any failure is ignored. Not
// cancellable: it runs when the run that started the container is cancelled.
void remove_sandbox_container(const SandboxRunSpec& spec, std::chrono::milliseconds time_limit);

}  // namespace vy
