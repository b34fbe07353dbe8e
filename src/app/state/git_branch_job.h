#pragma once
// The current git branch of the open workspace, read with the git program for the status bar.

#include <chrono>
#include <memory>
#include <stop_token>

#include "app/state/app_state.h"

namespace vy::app {

// git must answer within this; a slower answer counts as none.
inline constexpr std::chrono::milliseconds kGitBranchTimeLimit{10'000};

// Runs "git -C <root> rev-parse --abbrev-ref HEAD" and stores its trimmed output in git_branch; ""
// when git cannot start, fails (no repository, no commit yet) or passes the time limit. The answer
// is dropped when the workspace generation is no longer the job's (another workspace was opened
// meanwhile) or the job was aborted. No status text, no log line, no UI revision.
void current_git_branch(AppState& state, const GitBranchJob& job, std::stop_token stop,
                        std::chrono::milliseconds time_limit = kGitBranchTimeLimit);

// The lookup as a job on the state's runtime.
TaskHandle spawn_current_git_branch(const std::shared_ptr<AppState>& state, GitBranchJob job);

}  // namespace vy::app
