// The git branch lookup against real git repositories.

#include <gtest/gtest.h>

#include "app/state/git_branch_job.h"
#include "app/state/recording_launcher.h"
#include "app/state/workspace_ops.h"
#include "support/git_fixture.h"
#include "support/run_command.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

using testing::StateFixture;

// Opens `root` as the workspace (recorded, not run) and runs the lookup the open asked for.
std::string branch_for(StateFixture& f, const std::filesystem::path& root) {
  start_open_workspace(f.state, root);
  refresh_git_branch(f.state);
  // The newest request is taken because the list may hold lookups for roots opened earlier in the
  // same test.
  const GitBranchJob job = f.launcher->branches.back();
  EXPECT_EQ(job.root, root);
  *f.state->git_branch.write() = "stale";
  // The field was just filled with "stale", so an empty result proves that the lookup cleared it
  // and did not merely leave it untouched.
  current_git_branch(*f.state, job, {});
  return *f.state->git_branch.read();
}

TEST(CurrentGitBranch, BranchOfARepositoryAndNoneElsewhere) {
  test::GitFixture repo;
  repo.write_file("a.txt", "x\n");
  repo.commit_all("first");
  StateFixture f;
  EXPECT_EQ(branch_for(f, repo.root()), "main");

  // A slash in the name checks that the whole branch name is kept, not just its last part.
  repo.git({"checkout", "-q", "-b", "feature/x"});
  EXPECT_EQ(branch_for(f, repo.root()), "feature/x");

  test::TempWorkspace plain;
  EXPECT_EQ(branch_for(f, plain.root()), "") << "not a repository";

  test::TempWorkspace spaced;
  const auto empty_repo = spaced.mkdir("with spaces");
  // Naming the first branch here keeps the expected "main" independent of git's own configuration.
  ASSERT_TRUE(test::run_command({"git", "init", "-q", "-b", "main", empty_repo.string()}).ok());
  EXPECT_EQ(branch_for(f, empty_repo), "") << "no commit yet";
  // An empty commit is enough to turn the answer from nothing into the branch name.
  ASSERT_TRUE(test::run_command({"git", "-C", empty_repo.string(), "commit", "-q", "--allow-empty",
                                 "-m", "first"})
                  .ok());
  EXPECT_EQ(branch_for(f, empty_repo), "main") << "a root with spaces is one argument";

  test::ScopedEnv env;
  // The folder holds no programs, so git cannot be started. This step comes last because the
  // earlier ones need git, and the repository is known to give "feature/x", so an empty answer can
  // only come from the missing program.
  env.set("PATH", plain.root().string());
  EXPECT_EQ(branch_for(f, repo.root()), "") << "no git program";
}

TEST(CurrentGitBranch, AStaleAnswerIsDropped) {
  test::GitFixture repo;
  repo.commit_all("first");
  StateFixture f;
  start_open_workspace(f.state, repo.root());
  refresh_git_branch(f.state);
  const GitBranchJob job = f.launcher->branches.back();
  // Opening again makes the job outdated, so its answer must not be stored even though the
  // repository it names does have a branch.
  start_open_workspace(f.state, repo.root() / "elsewhere");  // another workspace meanwhile
  current_git_branch(*f.state, job, {});
  EXPECT_EQ(*f.state->git_branch.read(), "");

  start_open_workspace(f.state, repo.root());
  // The job is built with the generation read at this moment, so its answer is accepted. The
  // thread is joined before the branch is read, or the check could run ahead of the answer.
  spawn_current_git_branch(
      f.state, GitBranchJob{repo.root(), f.state->workspace.read()->workspace_generation})
      .join();
  EXPECT_EQ(*f.state->git_branch.read(), "main");
}

TEST(CurrentGitBranch, NoWorkspaceEmptiesAtOnce) {
  StateFixture f;
  *f.state->git_branch.write() = "main";
  // With no root to ask about, the old branch is cleared directly and no lookup is requested.
  refresh_git_branch(f.state);
  EXPECT_EQ(*f.state->git_branch.read(), "");
  EXPECT_TRUE(f.launcher->branches.empty());
}

}  // namespace
}  // namespace vy::app
