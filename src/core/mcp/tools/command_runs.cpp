#include "core/mcp/tools/command_runs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "core/i18n/translator.h"
#include "core/mcp/path_components.h"
#include "core/process/capped_output.h"
#include "core/process/process.h"
#include "core/support/file_text.h"

namespace vy {

namespace fs = std::filesystem;

namespace {

Result<fs::path> canonical_root(const ToolCommandRun& run) {
  std::error_code error;
  fs::path root = fs::canonical(run.workspace_root, error);
  if (error) return fail(io_error_text(error.value()));
  if (!fs::is_directory(root, error)) {
    return fail(translate(run.locale, "execution-invalid-root", {{"path", root.string()}}));
  }
  return root;
}

// By text alone: "/" and "\" separate, "." and empty parts are skipped, ".." goes up but never
// above the root; an absolute folder, a drive form or a NUL byte gives nothing.
std::optional<fs::path> resolve_working_folder(const fs::path& root, std::string_view cwd_rel) {
  if (cwd_rel.find('\0') != std::string_view::npos) return std::nullopt;
  if (!cwd_rel.empty() && (cwd_rel.front() == '/' || cwd_rel.front() == '\\')) return std::nullopt;
  if (cwd_rel.size() >= 2 && std::isalpha(static_cast<unsigned char>(cwd_rel[0])) &&
      cwd_rel[1] == ':') {
    return std::nullopt;
  }
  std::vector<std::string_view> parts;
  for (std::string_view part : split_path_components(cwd_rel)) {
    if (part != "..") {
      parts.push_back(part);
    } else if (parts.empty()) {
      return std::nullopt;
    } else {
      parts.pop_back();
    }
  }
  fs::path folder = root;
  for (std::string_view part : parts) folder /= part;
  return folder;
}

bool on_path(std::string_view name) {
  const char* path_env = std::getenv("PATH");
  std::string_view path = path_env != nullptr && *path_env != '\0' ? std::string_view(path_env)
                                                                   : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const size_t colon = path.find(':');
    const std::string_view dir = path.substr(0, colon);
    const std::string candidate =
        dir.empty() ? std::string(name) : std::string(dir) + "/" + std::string(name);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    if (colon == std::string_view::npos) return false;
    path.remove_prefix(colon + 1);
  }
}

}  // namespace

Result<ToolCommandOutput> run_local_tool_command(const ToolCommandRun& run, std::stop_token stop) {
  auto root = canonical_root(run);
  if (!root) return fail(root.error());
  fs::path folder = *root;
  if (run.command.cwd_rel) {
    auto resolved = resolve_working_folder(*root, *run.command.cwd_rel);
    if (!resolved) {
      return fail(
          translate(run.locale, "execution-cwd-outside-root", {{"cwd", *run.command.cwd_rel}}));
    }
    folder = std::move(*resolved);
  }

  ProcessSpec spec;
  spec.program = run.command.program;
  spec.args = run.command.args;
  spec.cwd = std::move(folder);
  for (std::string_view variable : kProviderKeyVariables) {
    spec.env.emplace_back(std::string(variable), std::nullopt);
  }
  spec.time_limit = run.time_limit;
  spec.max_line_chars = run.output_cap;

  CappedOutput captured[2] = {CappedOutput(run.output_cap), CappedOutput(run.output_cap)};
  auto exit = run_process(spec, stop, [&](OutputStream stream, std::string_view line) {
    captured[static_cast<int>(stream)].append_line(line);
  });
  if (!exit) return fail(exit.error());
  if (exit->aborted) return fail("command cancelled");

  ToolCommandOutput output;
  output.stdout_text = captured[0].take();
  output.stderr_text = captured[1].take();
  output.success = exit->success();
  if (exit->timed_out) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(run.time_limit).count();
    output.stderr_text +=
        translate(run.locale, "execution-timeout", {{"seconds", std::to_string(seconds)}});
    if (!output.stderr_text.ends_with('\n')) output.stderr_text += '\n';
  }
  return output;
}

ToolCommandRunner default_tool_command_runner() {
  return run_local_tool_command;
}

std::string program_for_this_system(std::string program) {
  if (program == "python" && !on_path("python") && on_path("python3")) return "python3";
  return program;
}

}  // namespace vy
