#pragma once
// GitFixture: a git repository in a fresh temp folder, for tests that need real git history.
//
// The repository is made with `git init` on branch "main" and the test identity ("Vy Test",
// vy-test@example.invalid). The fixture has its own HOME (a second temp folder with a .gitconfig
// holding the identity) and, for its lifetime, points HOME, XDG_CONFIG_HOME and GIT_CONFIG_GLOBAL
// of the test process there and sets GIT_CONFIG_NOSYSTEM, so neither the user's nor the system's
// git configuration leaks into the test or into code under test that runs git or libgit2. Variables
// that would redirect git (GIT_DIR, GIT_WORK_TREE, GIT_INDEX_FILE, ...) are removed for the same
// span. Create one fixture at a time per test.
//
// Git runs through run_command with an argument vector: no shell, no quoting pitfalls.
//
//   vy::test::GitFixture repo;
//   repo.write_file("a.txt", "one\n");
//   std::string head = repo.commit_all("first");
//   EXPECT_EQ(repo.git({"log", "--format=%s"}), "first\n");

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_command.h"
#include "support/scoped_env.h"
#include "support/temp_workspace.h"

namespace vy::test {

class GitFixture {
 public:
  static constexpr std::string_view kUserName = "Vy Test";
  static constexpr std::string_view kUserEmail = "vy-test@example.invalid";

  GitFixture();
  GitFixture(const GitFixture&) = delete;
  GitFixture& operator=(const GitFixture&) = delete;

  const std::filesystem::path& root() const { return repo_.root(); }
  const std::filesystem::path& home() const { return home_.root(); }
  const TempWorkspace& workspace() const { return repo_; }

  std::filesystem::path write_file(std::string_view rel, std::string_view text) const {
    return repo_.write_file(rel, text);
  }
  std::string read_file(std::string_view rel) const { return repo_.read_file(rel); }

  // Runs `git <args>` in the repository with the fixture's environment.
  CommandResult run(const std::vector<std::string>& args) const;
  // As run(), but a non-zero exit is a test failure; gives stdout.
  std::string git(const std::vector<std::string>& args) const;
  // Stages everything (git add -A) and commits it (empty commits allowed); gives the new HEAD hash.
  std::string commit_all(std::string_view message) const;
  // The full hash of HEAD, or an empty text when there is no commit yet.
  std::string head() const;

  // The variables the fixture sets (and removes, as nullopt) for git.
  const std::vector<std::pair<std::string, std::optional<std::string>>>& environment() const {
    return env_;
  }

 private:
  TempWorkspace home_{"vy-git-home"};
  TempWorkspace repo_{"vy-git-repo"};
  std::vector<std::pair<std::string, std::optional<std::string>>> env_;
  ScopedEnv process_env_;
};

}  // namespace vy::test
