/*
 * Runs git as a child process on a runtime task, reduces its output to one trimmed string and
 * stores that only while the workspace it was asked for is still the current one.
 */
#include "app/state/git_branch_job.h"

#include <utility>

#include "core/process/process.h"
#include "core/support/unicode.h"

namespace vy::app {

void current_git_branch(AppState& state, const GitBranchJob& job, std::stop_token stop,
                        std::chrono::milliseconds time_limit) {
  ProcessSpec spec;
  spec.program = "git";
  spec.args = {"-C", job.root.string(), "rev-parse", "--abbrev-ref", "HEAD"};
  spec.time_limit = time_limit;
  std::string out;
  auto exit = run_process(spec, stop, [&](OutputStream stream, std::string_view line) {
    // Lines from the error stream are dropped, so a git message cannot end up in the branch name.
    if (stream != OutputStream::Stdout) return;
    out.append(line);
    out.push_back('\n');
  });
  // An aborted job leaves the stored branch alone, whereas a failed or timed-out git run
  // overwrites it with an empty string.
  if (stop.stop_requested()) return;
  const std::string branch =
      exit && exit->success() ? std::string(trim_white_space(out)) : std::string();
  // The generation is compared under the branch lock: an open that raised it later clears the
  // branch after this write.
  auto current = state.git_branch.write();
  if (state.workspace.read()->workspace_generation != job.generation) return;
  *current = branch;
}

TaskHandle spawn_current_git_branch(const std::shared_ptr<AppState>& state, GitBranchJob job) {
  // The captured shared_ptr keeps the state alive while the job uses it.
  return state->runtime->spawn("current_git_branch",
                               [state, job = std::move(job)](std::stop_token stop) {
                                 current_git_branch(*state, job, std::move(stop));
                               });
}

}  // namespace vy::app
