/*
 * Runs git_status, git_diff and git_commit against real repositories made by GitFixture, then asks
 * git directly what was committed or left behind. Two kinds of failure are kept apart: a bad
 * argument or an unusable root gives an error result, while a git that ran and refused gives a
 * normal result with success false and git's own words. Each test grows one repository step by
 * step, so later expectations depend on earlier commits and leftovers.
 */
#include "core/mcp/tools/git_tools.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "core/i18n/translator.h"
#include "support/git_fixture.h"
#include "support/scoped_env.h"
#include "support/temp_workspace.h"
#include "tool_calls.h"

namespace vy {
namespace {

using namespace vy::test;

// A docker first on PATH that only notes that it ran: git must never reach it.
class DockerTrap {
 public:
  // Puts a script named docker in a temporary folder and that folder at the front of PATH, so it
  // is found before an installed one. The script appends its arguments to "calls" and exits with
  // 0. Construct it before the first tool call, or earlier runs go unnoticed.
  DockerTrap() {
    bin_.write_file("docker",
                    "#!/bin/sh\necho \"$@\" >> \"" + bin_.path("calls").string() + "\"\nexit 0\n");
    ::chmod(bin_.path("docker").c_str(), 0755);
    env_.set("PATH", bin_.root().string() + ":" + std::getenv("PATH"));
  }
  // The script alone creates "calls", so the file's existence is proof that it ran.
  bool reached() const { return bin_.exists("calls"); }

 private:
  // Declared before env_ and therefore destroyed after it, so the folder exists for as long as
  // env_ does.
  TempWorkspace bin_{"vy-docker-trap"};
  ScopedEnv env_;
};

// One subject per line, newest commit first.
std::string log_subjects(const GitFixture& repo) {
  return repo.git({"log", "--format=%s"});
}

TEST(GitTools, StatusAndDiffRunTheRealGit) {
  GitFixture repo;
  DockerTrap docker;
  repo.write_file("a.txt", "one\n");
  repo.write_file("b.txt", "one\n");
  repo.commit_all("first");
  repo.write_file("a.txt", "two\n");
  repo.write_file("b.txt", "two\n");
  repo.write_file(":/x", "literal\n");  // a folder named ":" holding x
  const ToolContext context = tool_context(repo.root());

  // git_status ignores arguments it does not know. The same "../" path is refused by git_diff, so
  // success here shows that it was not looked at.
  const auto status = call_tool(context, "git_status", R"({"path":"../ignored","verbose":true})");
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_TRUE(status->success);
  EXPECT_NE(status->stdout.find("a.txt"), std::string::npos);
  EXPECT_FALSE(status->data);
  EXPECT_EQ(status->name, "git_status");

  // A null path means the whole workspace, just as if none were given, so both edited files
  // appear.
  const auto whole = call_tool(context, "git_diff", R"({"path":null})");
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->success);
  EXPECT_NE(whole->stdout.find("+++ b/a.txt"), std::string::npos);
  EXPECT_NE(whole->stdout.find("+++ b/b.txt"), std::string::npos);
  const auto one = call_tool(context, "git_diff", R"({"path":"a.txt"})");
  ASSERT_TRUE(one);
  EXPECT_NE(one->stdout.find("+++ b/a.txt"), std::string::npos);
  EXPECT_EQ(one->stdout.find("b.txt"), std::string::npos);
  EXPECT_EQ(error_of(call_tool(context, "git_diff", R"({"path":5})")), "path must be a string");
  const auto null_path = call_tool(context, "git_diff", R"({"path":null})");
  ASSERT_TRUE(null_path);
  EXPECT_EQ(null_path->stdout, whole->stdout);

  // An empty string is not treated like null: it reaches git as a pathspec, and git's complaint
  // comes back as an unsuccessful result instead of an error.
  const auto empty_path = call_tool(context, "git_diff", R"({"path":""})");
  ASSERT_TRUE(empty_path);
  EXPECT_FALSE(empty_path->success);
  EXPECT_NE(empty_path->stderr.find("empty string is not a valid pathspec"), std::string::npos);
  EXPECT_EQ(error_of(call_tool(context, "git_diff", R"({"path":"../other"})")),
            "parent traversal is not allowed");
  EXPECT_EQ(error_of(call_tool(context, "git_diff", R"({"path":"/etc"})")),
            "absolute paths are not allowed");

  // Added and committed by name so that the edits to a.txt and b.txt stay uncommitted. The empty
  // diff below is then due to the path, and an empty diff still counts as success.
  repo.write_file("clean.txt", "");
  repo.git({"add", "clean.txt"});
  repo.git({"commit", "-q", "-m", "clean"});
  const auto clean = call_tool(context, "git_diff", R"({"path":"clean.txt"})");
  ASSERT_TRUE(clean);
  EXPECT_TRUE(clean->success);
  EXPECT_EQ(clean->stdout, "");
  EXPECT_FALSE(docker.reached());
}

TEST(GitTools, CommitStagesAndCommitsWithinTheWorkspace) {
  GitFixture repo;
  DockerTrap docker;
  repo.write_file("base.txt", "base\n");
  repo.commit_all("first");
  const ToolContext context = tool_context(repo.root());

  // Git exits with a failure when there is nothing to commit and explains it on stdout, so the
  // text is looked for there and not in stderr.
  const auto nothing = call_tool(context, "git_commit", R"({"message":"noop"})");
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(nothing->success);
  EXPECT_NE(nothing->stdout.find("nothing to commit"), std::string::npos);

  repo.write_file("new.txt", "new\n");
  // Without a path all changes are staged, the untracked new.txt included, and a missing message
  // is replaced by a default one.
  const auto defaulted = call_tool(context, "git_commit", "{}");
  ASSERT_TRUE(defaulted) << defaulted.error().message();
  EXPECT_TRUE(defaulted->success) << defaulted->stderr;
  EXPECT_EQ(log_subjects(repo), "Commit by IDE AI\nfirst\n");

  // Without a separator before the path, git would read this name as an option. The second file
  // shows that a given path keeps other changes out of the commit.
  repo.write_file("-x.txt", "dash\n");
  repo.write_file("other.txt", "other\n");
  const auto dashed = call_tool(context, "git_commit", R"({"message":"dash","path":"-x.txt"})");
  ASSERT_TRUE(dashed);
  EXPECT_TRUE(dashed->success) << dashed->stderr;
  EXPECT_EQ(repo.git({"show", "--name-only", "--format=", "HEAD"}), "-x.txt\n");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "?? other.txt\n");

  // ":/x" is a path here, not git's "from the top" magic that would take every change.
  repo.write_file(":/x", "literal\n");
  const auto literal = call_tool(context, "git_commit", R"({"message":"colon","path":":/x"})");
  ASSERT_TRUE(literal);
  EXPECT_TRUE(literal->success) << literal->stderr;
  EXPECT_EQ(repo.git({"show", "--name-only", "--format=", "HEAD"}), ":/x\n");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "?? other.txt\n");

  // Staging comes first, and its failure ends the call with a prefix naming the step that failed.
  const auto missing = call_tool(context, "git_commit", R"({"message":"m","path":"nope.txt"})");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->success);
  EXPECT_TRUE(missing->stderr.starts_with("Failed to git add: fatal: pathspec 'nope.txt'"))
      << missing->stderr;

  // An empty message differs from a missing one: it gets no default and git rejects it. By then
  // the staging step has already run, which is why other.txt moves from untracked to added.
  const auto empty_message = call_tool(context, "git_commit", R"({"message":""})");
  ASSERT_TRUE(empty_message);
  EXPECT_FALSE(empty_message->success);
  EXPECT_NE(empty_message->stderr.find("empty commit message"), std::string::npos)
      << empty_message->stderr;
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "A  other.txt\n");  // left staged

  EXPECT_EQ(error_of(call_tool(context, "git_commit", R"({"message":"m","path":"../x"})")),
            "parent traversal is not allowed");
  EXPECT_FALSE(docker.reached());
}

TEST(GitTools, ACommitNeverReachesOutsideAWorkspaceFolder) {
  GitFixture repo;
  repo.write_file("app/main.rs", "fn main() {}\n");
  repo.write_file("lib/util.rs", "\n");
  repo.commit_all("first");
  repo.write_file("app/main.rs", "fn main() { run() }\n");
  repo.write_file("app/new.rs", "\n");
  repo.write_file("lib/util.rs", "changed\n");
  repo.git({"add", "lib/util.rs"});  // staged by the user, outside the workspace

  // A plain git commit would take the whole index, lib/util.rs included. The commit must hold the
  // changes below app alone, and the user's staged file must stay staged, shown by the M in the
  // first status column.
  const auto committed =
      call_tool(tool_context(repo.root() / "app"), "git_commit", R"({"message":"app only"})");
  ASSERT_TRUE(committed) << committed.error().message();
  EXPECT_TRUE(committed->success) << committed->stderr;
  EXPECT_EQ(repo.git({"show", "--name-only", "--format=", "HEAD"}), "app/main.rs\napp/new.rs\n");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "M  lib/util.rs\n");

  repo.write_file("app/main.rs", "again\n");
  repo.write_file("app/new.rs", "again\n");
  // The path is relative to the workspace folder, not to the top of the repository: new.rs means
  // app/new.rs. The edit to app/main.rs stays out of the commit.
  const auto one = call_tool(tool_context(repo.root() / "app"), "git_commit",
                             R"({"message":"one","path":"new.rs"})");
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->success) << one->stderr;
  EXPECT_EQ(repo.git({"show", "--name-only", "--format=", "HEAD"}), "app/new.rs\n");
}

TEST(GitTools, OutsideARepositoryGitsOwnRefusalComesBack) {
  GitFixture home;  // an identity and a HOME without a repository above the workspace
  TempWorkspace ws;
  const auto status = call_tool(tool_context(ws.root()), "git_status", "{}");
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->success);
  EXPECT_NE(status->stderr.find("not a git repository"), std::string::npos) << status->stderr;
  // A root that does not exist, or below a root that is a file, gives an error result: these are
  // problems with the workspace, not answers from git.
  EXPECT_EQ(error_of(call_tool(tool_context(ws.path("gone")), "git_status", "{}")),
            "No such file or directory (os error 2)");
  ws.write_file("file.txt", "");
  EXPECT_EQ(error_of(call_tool(tool_context(ws.path("file.txt")), "git_status", "{}")),
            translate("en", "execution-invalid-root", {{"path", ws.path("file.txt").string()}}));
}

}  // namespace
}  // namespace vy
