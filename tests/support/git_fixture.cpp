/*
 * Builds a repository whose git calls see a controlled environment. The constructor writes the
 * config file, fills one table of variables and applies it to the test process; run() hands the
 * same table to each git child. The other methods are built on run() and differ in how they treat
 * a failing exit.
 */
#include "support/git_fixture.h"

#include <gtest/gtest.h>

namespace vy::test {
namespace {

// Strips every trailing \n and \r, so "abc\r\n" gives "abc"; back() needs the empty check before
// it.
std::string trim_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

GitFixture::GitFixture() {
  const std::string home = home_.root().string();
  home_.write_file(".gitconfig",
                   "[user]\n\tname = " + std::string(kUserName) +
                       "\n\temail = " + std::string(kUserEmail) +
                       "\n[init]\n\tdefaultBranch = main\n[commit]\n\tgpgsign = false\n"
                       "[core]\n\tautocrlf = false\n");
  home_.mkdir(".config");
  // A value sets the variable and nullopt removes it. GIT_EDITOR is the command `true`, which
  // succeeds at once, so git never waits for an editor.
  env_ = {
      {"HOME", home},
      {"XDG_CONFIG_HOME", home + "/.config"},
      {"GIT_CONFIG_GLOBAL", home + "/.gitconfig"},
      {"GIT_CONFIG_NOSYSTEM", "1"},
      {"GIT_TERMINAL_PROMPT", "0"},
      {"GIT_EDITOR", "true"},
      {"LC_ALL", "C"},
      {"GIT_DIR", std::nullopt},
      {"GIT_WORK_TREE", std::nullopt},
      {"GIT_INDEX_FILE", std::nullopt},
      {"GIT_OBJECT_DIRECTORY", std::nullopt},
      {"GIT_ALTERNATE_OBJECT_DIRECTORIES", std::nullopt},
      {"GIT_CONFIG", std::nullopt},
      {"GIT_CONFIG_PARAMETERS", std::nullopt},
      {"GIT_CONFIG_COUNT", std::nullopt},
      {"GIT_AUTHOR_NAME", std::nullopt},
      {"GIT_AUTHOR_EMAIL", std::nullopt},
      {"GIT_COMMITTER_NAME", std::nullopt},
      {"GIT_COMMITTER_EMAIL", std::nullopt},
  };
  for (const auto& [name, value] : env_) {
    if (value) {
      process_env_.set(name, *value);
    } else {
      process_env_.unset(name);
    }
  }
  // Must come after env_ is filled, because run() passes it to the child.
  git({"init", "-q", "-b", "main"});
  git({"config", "user.name", std::string(kUserName)});
  git({"config", "user.email", std::string(kUserEmail)});
}

CommandResult GitFixture::run(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{"git"};
  argv.insert(argv.end(), args.begin(), args.end());
  CommandOptions options;
  options.cwd = root();
  options.env = env_;
  return run_command(argv, options);
}

// ADD_FAILURE records the failure without ending the test, so the caller still gets whatever
// stdout there was.
std::string GitFixture::git(const std::vector<std::string>& args) const {
  CommandResult result = run(args);
  if (!result.ok()) {
    std::string joined;
    for (const auto& arg : args) joined += " " + arg;
    ADD_FAILURE() << "git" << joined << " failed (" << result.exit_code << "): " << result.err;
  }
  return result.out;
}

std::string GitFixture::commit_all(std::string_view message) const {
  git({"add", "-A"});
  git({"commit", "-q", "--allow-empty", "-m", std::string(message)});
  return head();
}

// Goes through run() rather than git(), since a repository without commits makes rev-parse fail,
// which is a normal answer here.
std::string GitFixture::head() const {
  CommandResult result = run({"rev-parse", "--verify", "-q", "HEAD"});
  return result.ok() ? trim_line_end(result.out) : std::string();
}

}  // namespace vy::test
