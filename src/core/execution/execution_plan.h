#pragma once
// Deciding how a command runs: a local process or a container of the Docker sandbox.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/execution/execution_context.h"
#include "core/execution/sandbox.h"

namespace vy {

inline constexpr std::string_view kDockerUnavailableWarning =
    "warning: Docker not available; running locally";

// sandbox and warning are never both present.
struct ExecutionPlan {
  std::optional<SandboxRunSpec> sandbox;  // absent: a local process
  // A local run for want of Docker or of the image: the run's first standard-error line.
  std::optional<std::string> warning;
};

// "sh", "bash", "pwsh", "powershell", "powershell.exe" (exact): always local, Docker never asked.
bool is_shell_program(std::string_view program);

// The plan for a program run in `cwd` (the resolved working folder). Shells run locally. Otherwise
// the context's Docker answer (probed once per context: "docker version --format
// {{.Server.Version}}", exit 0 within the context's check time limit) decides; with Docker, the
// image is checked ("docker image inspect <image>", same bound) on every call and never pulled.
// Never fails: a missing Docker or image gives a local plan with its warning. A stop request while
// probing leaves the Docker answer unknown and gives the local plan with the Docker warning.
ExecutionPlan prepare_execution(const ExecutionContext& context, std::string_view program,
                                const std::vector<std::string>& args,
                                const std::filesystem::path& cwd, std::stop_token stop = {});

}  // namespace vy
