/*
 * Turns a project command into a docker command line and can remove the resulting container by
 * name. build_sandbox_spec gathers the image, folder, arguments and a fresh container name;
 * docker_run_command renders that spec as arguments without starting anything. The same spec must
 * be kept for remove_sandbox_container, because its name is the only handle on the running
 * container.
 */
#include "core/execution/sandbox.h"

#include <unistd.h>

#include <system_error>

#include "core/execution/path_under.h"
#include "core/support/unicode.h"
#include "core/support/uuid.h"

namespace vy {

namespace fs = std::filesystem;

namespace {

// Shared by the bind target, the working folder and the .git mount, which must agree for paths to
// resolve inside the container.
constexpr std::string_view kMountPoint = "/workspace";

std::string lossy_text(const fs::path& path) {
  return decode_utf8_lossy(path.native());
}

// One CSV field, quoted with inner quotes doubled.
std::string csv_quoted(std::string_view field) {
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

// A program given with a path, such as /usr/bin/cargo, does not match and gets the default image.
std::string sandbox_image_for(const SandboxConfig& sandbox, std::string_view program) {
  if (program == "cargo" || program == "rustc") return sandbox.rust_image;
  if (program == "node" || program == "npm" || program == "pnpm" || program == "yarn" ||
      program == "bun") {
    return sandbox.node_image;
  }
  return sandbox.default_image;
}

SandboxRunSpec build_sandbox_spec(const ExecutionContext& context, std::string_view program,
                                  const std::vector<std::string>& args, const fs::path& cwd) {
  SandboxRunSpec spec;
  spec.root = context.root;
  spec.image = sandbox_image_for(context.sandbox, program);
  spec.workdir = std::string(kMountPoint);
  // With root /p, a cwd of /p/src gives /workspace/src. The root itself, or a cwd that path_under
  // does not place below it, stays at /workspace.
  if (auto rest = path_under(context.root, cwd); rest && !rest->empty()) {
    std::string text = lossy_text(*rest);
    for (char& c : text) {
      if (c == '\\') c = '/';
    }
    spec.workdir += "/" + text;
  }
  spec.program = std::string(program);
  spec.args = args;
  spec.container_name = "vyide-" + uuid_v4();
  spec.sandbox = context.sandbox;
  return spec;
}

std::string bind_mount_option(const fs::path& source, std::string_view target, bool read_only) {
  // CSV quotes enclose a whole field, so "source=" goes inside them: /a,b becomes
  // type=bind,"source=/a,b",target=/workspace. The target is not quoted and must hold no comma or
  // quote.
  std::string option =
      "type=bind," + csv_quoted("source=" + lossy_text(source)) + ",target=" + std::string(target);
  if (read_only) option += ",readonly";
  return option;
}

ProcessSpec docker_run_command(const SandboxRunSpec& spec) {
  // Running under the caller's ids makes files created in the mounted workspace belong to that
  // user.
  const std::string user = std::to_string(::getuid()) + ":" + std::to_string(::getgid());
  ProcessSpec command;
  command.program = "docker";
  // Docker reads its own options only up to the image name, so all of them must come before it.
  // HOME and the cargo and npm caches point into /tmp, the writable tmpfs, which keeps them out of
  // the workspace.
  command.args = {
      "run",
      "--rm",
      "--init",
      "--network",
      "none",
      "--cap-drop",
      "ALL",
      "--security-opt",
      "no-new-privileges",
      "--pids-limit",
      spec.sandbox.pids_limit,
      "--cpus",
      spec.sandbox.cpus,
      "--memory",
      spec.sandbox.memory,
      "--name",
      spec.container_name,
      "--user",
      user,
      "--tmpfs",
      "/tmp:rw,nosuid,noexec,size=256m,mode=1777",
      "--env",
      "HOME=/tmp",
      "--env",
      "CARGO_HOME=/tmp/cargo",
      "--env",
      "npm_config_cache=/tmp/npm",
      "--mount",
      bind_mount_option(spec.root, kMountPoint, false),
  };
  std::error_code error;
  const fs::path git = spec.root / ".git";
  // symlink_status does not follow a link, and any kind of entry counts, including the plain .git
  // file of a worktree.
  if (fs::exists(fs::symlink_status(git, error))) {
    command.args.push_back("--mount");
    command.args.push_back(bind_mount_option(git, std::string(kMountPoint) + "/.git", true));
  }
  command.args.push_back("-w");
  command.args.push_back(spec.workdir);
  command.args.push_back(spec.image);
  command.args.push_back(spec.program);
  command.args.insert(command.args.end(), spec.args.begin(), spec.args.end());
  return command;
}

void remove_sandbox_container(const SandboxRunSpec& spec, std::chrono::milliseconds time_limit) {
  ProcessSpec command;
  command.program = "docker";
  // -f also removes a container that is still running, so no separate stop is needed.
  command.args = {"rm", "-f", spec.container_name};
  command.time_limit = time_limit;
  (void)run_process(command, {}, [](OutputStream, std::string_view) {});
}

}  // namespace vy
