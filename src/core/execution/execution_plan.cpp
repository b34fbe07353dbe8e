/*
 * Chooses between a local process and a Docker container. prepare_execution plans shells as local
 * at once, asks the context's shared Docker answer, builds the sandbox spec and then looks for its
 * image; a no at either check gives a local plan with a warning. Both checks run the docker
 * program through docker_succeeds.
 */
#include "core/execution/execution_plan.h"

#include <array>

#include "core/process/process.h"

namespace vy {

namespace {

// Runs docker with the arguments, output discarded; true when it exited with 0 within the limit,
// nullopt when `stop` ended it first.
std::optional<bool> docker_succeeds(std::vector<std::string> args,
                                    std::chrono::milliseconds time_limit, std::stop_token stop) {
  ProcessSpec spec;
  spec.program = "docker";
  spec.args = std::move(args);
  spec.time_limit = time_limit;
  spec.max_line_chars = 4096;
  auto exit = run_process(spec, stop, [](OutputStream, std::string_view) {});
  // In the availability probe, false is an answer that the context keeps for later runs, while the
  // nullopt of an aborted run leaves the question open for the next caller.
  if (!exit) return false;  // docker cannot be started
  if (exit->aborted) return std::nullopt;
  return exit->success();
}

}  // namespace

bool is_shell_program(std::string_view program) {
  static constexpr std::array<std::string_view, 5> kShells = {"sh", "bash", "pwsh", "powershell",
                                                              "powershell.exe"};
  for (std::string_view shell : kShells) {
    if (program == shell) return true;
  }
  return false;
}

ExecutionPlan prepare_execution(const ExecutionContext& context, std::string_view program,
                                const std::vector<std::string>& args,
                                const std::filesystem::path& cwd, std::stop_token stop) {
  if (is_shell_program(program)) return {};
  // Capturing by reference works because get_or_probe calls the probe on this thread before it
  // returns.
  const std::optional<bool> available = context.docker_available->get_or_probe(
      [&] {
        return docker_succeeds({"version", "--format", "{{.Server.Version}}"},
                               context.docker_check_timeout, stop);
      },
      stop);
  if (!available.value_or(false)) {
    return ExecutionPlan{std::nullopt, std::string(kDockerUnavailableWarning)};
  }
  // Built before the image check, which needs the image name the spec holds.
  SandboxRunSpec spec = build_sandbox_spec(context, program, args, cwd);
  const std::optional<bool> image_present =
      docker_succeeds({"image", "inspect", spec.image}, context.docker_check_timeout, stop);
  // This answer is not stored, so an image added between two calls is noticed by the second.
  if (!image_present.value_or(false)) {
    return ExecutionPlan{std::nullopt, "warning: Docker image '" + spec.image +
                                           "' not present locally; running locally"};
  }
  return ExecutionPlan{std::move(spec), std::nullopt};
}

}  // namespace vy
