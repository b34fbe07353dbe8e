#include "core/git_ops/snapshots.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/git_ops/git_repository.h"
#include "core/support/writer_scratch.h"
#include "support/git_fixture.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using test::GitFixture;
using test::TempWorkspace;

// What must come back: git's whole view (index, work tree, untracked and ignored files), every
// byte below the root but .git, HEAD and the stash list.
struct TreeState {
  std::string status;
  std::map<std::string, std::string> files;
  std::string head;
  std::string stashes;
  friend bool operator==(const TreeState&, const TreeState&) = default;
};

TreeState state_of(const GitFixture& repo) {
  TreeState state;
  state.status = repo.git({"status", "--porcelain=v1", "--untracked-files=all", "--ignored"});
  for (auto it = fs::recursive_directory_iterator(repo.root());
       it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename() == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) {
      const std::string rel = fs::relative(it->path(), repo.root()).string();
      state.files[rel] = repo.read_file(rel);
    }
  }
  state.head = repo.head();
  state.stashes = repo.git({"stash", "list"});
  return state;
}

// A tree with every kind of change: modified in the work tree, staged, staged and then modified
// again, deleted, untracked (in a new folder too), ignored, and a file that is not UTF-8.
void make_changes(const GitFixture& repo) {
  repo.write_file(".gitignore", "*.log\nbuild/\n");
  repo.write_file("tracked.txt", "one\n");
  repo.write_file("staged.txt", "one\n");
  repo.write_file("both.txt", "one\n");
  repo.write_file("deleted.txt", "one\n");
  repo.write_file("binary.dat", std::string("\xff\xfe\x00\x01", 4));
  repo.commit_all("base");
  repo.write_file("tracked.txt", "two\n");
  repo.write_file("staged.txt", "staged\n");
  repo.git({"add", "staged.txt"});
  repo.write_file("both.txt", "index\n");
  repo.git({"add", "both.txt"});
  repo.write_file("both.txt", "work tree\n");
  fs::remove(repo.root() / "deleted.txt");
  repo.write_file("binary.dat", std::string("\x00\xc3\x28 changed", 11));
  repo.write_file("notes/untracked.md", "draft\n");
  repo.write_file("debug.log", "ignored\n");
  repo.write_file("build/out.o", "ignored\n");
}

GitSnapshotRecord git_record(const WorkspaceSnapshot& snapshot) {
  EXPECT_TRUE(snapshot.git);
  return snapshot.git.value_or(GitSnapshotRecord{});
}

std::string hex_of(const GitObjectId& id) {
  std::string hex;
  for (const std::uint8_t byte : id) hex += fmt::format("{:02x}", byte);
  return hex;
}

// The bytes of `path` in the tree object `tree`, through git itself.
std::string in_tree(const GitFixture& repo, const GitObjectId& tree, const std::string& path) {
  return repo.git({"cat-file", "-p", hex_of(tree) + ":" + path});
}

// Taking the snapshot changes nothing git or the user sees, and its tree holds the work tree as
// it is: staged and unstaged changes, untracked files; ignored ones and the IDE's own files left
// out. The rollback writes back only the files recorded before the cycle changed them.
TEST(Snapshots, TakenAsObjectsAndRolledBackFileByFile) {
  GitFixture repo;
  make_changes(repo);
  repo.write_file(".ostrel/recovered/old.txt", "kept");
  repo.write_file(std::string(kWriterScratchPrefix) + "1-2-3.tmp", "scratch");
  const TreeState start = state_of(repo);
  const std::string index_before = repo.read_file(".git/index");

  auto snapshot = take_workspace_snapshot(repo.root());
  ASSERT_TRUE(snapshot) << snapshot.error().message();
  const GitSnapshotRecord record = git_record(*snapshot);
  EXPECT_EQ(state_of(repo), start);
  EXPECT_EQ(repo.read_file(".git/index"), index_before);
  EXPECT_EQ(in_tree(repo, record.tree, "tracked.txt"), "two\n");
  EXPECT_EQ(in_tree(repo, record.tree, "both.txt"), "work tree\n");
  EXPECT_EQ(in_tree(repo, record.tree, "notes/untracked.md"), "draft\n");
  const std::string listing = repo.git({"ls-tree", "-r", "--name-only", hex_of(record.tree)});
  EXPECT_EQ(listing.find("deleted.txt"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("debug.log"), std::string::npos) << listing;
  EXPECT_EQ(listing.find(".ostrel"), std::string::npos) << listing;

  // What a cycle does: rewrite a tracked file and create one; the user saves another meanwhile.
  ASSERT_TRUE(record_files_before_change(
      *snapshot, {{{"tracked.txt", "", false}, {"src/new.rs", "", false}}}));
  repo.write_file("tracked.txt", "cycle\n");
  repo.write_file("src/new.rs", "fn cycle() {}\n");
  repo.write_file("staged.txt", "saved by the user\n");
  ASSERT_TRUE(rollback_workspace_snapshot(*snapshot));
  EXPECT_EQ(repo.read_file("tracked.txt"), "two\n");
  EXPECT_FALSE(fs::exists(repo.root() / "src"));
  EXPECT_EQ(repo.read_file("staged.txt"), "saved by the user\n");
  repo.write_file("staged.txt", "staged\n");
  EXPECT_EQ(state_of(repo), start);
  EXPECT_TRUE(discard_workspace_snapshot(*snapshot));
  EXPECT_TRUE(rollback_workspace_snapshot(*snapshot));  // spent: nothing more
  EXPECT_EQ(state_of(repo), start);
}

TEST(Snapshots, ACleanTreeAndAHomeWithoutIdentity) {
  GitFixture repo;
  repo.write_file("a.txt", "a\n");
  repo.commit_all("first");
  repo.git({"config", "--unset", "user.name"});
  repo.git({"config", "--unset", "user.email"});
  std::ofstream(repo.home() / ".gitconfig", std::ios::trunc) << "[init]\n\tdefaultBranch = main\n";
  const TreeState start = state_of(repo);
  auto snapshot = take_workspace_snapshot(repo.root());
  ASSERT_TRUE(snapshot) << snapshot.error().message();
  EXPECT_EQ(in_tree(repo, git_record(*snapshot).tree, "a.txt"), "a\n");
  EXPECT_EQ(state_of(repo), start);
}

TEST(Snapshots, FilesFormWhereGitCannotServe) {
  GitFixture repo;
  repo.write_file("app/main.rs", "fn main() {}\n");
  const std::string head = repo.commit_all("first");
  auto sub = take_workspace_snapshot(repo.root() / "app");
  ASSERT_TRUE(sub) << sub.error().message();
  EXPECT_FALSE(sub->git);
  EXPECT_EQ(sub->files.root, repo.root() / "app");
  EXPECT_EQ(git_head_sha(repo.root() / "app"), head);
  EXPECT_EQ(git_head_sha(repo.root()), head);

  GitFixture empty;
  auto unborn = take_workspace_snapshot(empty.root());
  ASSERT_TRUE(unborn);
  EXPECT_FALSE(unborn->git);
  EXPECT_FALSE(git_head_sha(empty.root()));

  TempWorkspace plain;
  EXPECT_FALSE(take_workspace_snapshot(plain.root())->git);
  EXPECT_FALSE(git_head_sha(plain.root()));
  // Not found is no repository either: the apply then fails on the root itself.
  EXPECT_FALSE(take_workspace_snapshot(plain.path("missing"))->git);
}

TEST(Snapshots, FilesRollbackRestoresBytesAndRemovesCreatedFiles) {
  TempWorkspace ws;
  const std::string binary("\x00\xff\xfe raw \x80", 9);
  ws.write_file("bin.dat", binary);
  ws.write_file("src/a.rs", "old a\n");
  auto snapshot = take_workspace_snapshot(ws.root());
  ASSERT_TRUE(snapshot);
  ws.mkdir("empty");
  const std::vector<StagedChange> first = {{"bin.dat", "text now", false},
                                           {"src\\a.rs", "new a\n", false},
                                           {"gen/new.rs", "created\n", false},
                                           {"empty/made/deep/new.rs", "created\n", false}};
  ASSERT_TRUE(record_files_before_change(*snapshot, first));
  ws.write_file("bin.dat", "text now");
  ws.write_file("src/a.rs", "new a\n");
  ws.write_file("gen/new.rs", "created\n");
  ws.write_file("empty/made/deep/new.rs", "created\n");
  // A repair changes a file again: its earliest bytes stay recorded.
  ASSERT_TRUE(record_files_before_change(*snapshot, {{{"bin.dat", "again", false}}}));
  ws.write_file("bin.dat", "again");

  const auto& backups = snapshot->files.backups;
  EXPECT_EQ(backups.at("bin.dat"), binary);
  EXPECT_EQ(backups.at("src\\a.rs"), "old a\n");
  EXPECT_EQ(backups.at("gen/new.rs"), std::nullopt);

  ASSERT_TRUE(rollback_workspace_snapshot(*snapshot));
  EXPECT_EQ(ws.read_file("bin.dat"), binary);
  EXPECT_EQ(ws.read_file("src/a.rs"), "old a\n");
  // The folders made for new files go with them; one that was there stays, and so does one that
  // holds something else.
  EXPECT_FALSE(ws.exists("gen"));
  EXPECT_FALSE(ws.exists("empty/made"));
  EXPECT_TRUE(fs::is_directory(ws.path("empty")));
  ws.write_file("gen/new.rs", "created again\n");
  ws.write_file("gen/mine.txt", "mine\n");
  ASSERT_TRUE(rollback_workspace_snapshot(*snapshot));  // the map is kept: the same again
  EXPECT_FALSE(ws.exists("gen/new.rs"));
  EXPECT_EQ(ws.read_file("gen/mine.txt"), "mine\n");

  // A write-back that cannot be made is reported; the removals are made all the same.
  ws.write_file("gen/new.rs", "created\n");
  fs::remove(ws.path("src/a.rs"));
  ws.mkdir("src/a.rs");
  const Status failed = rollback_workspace_snapshot(*snapshot);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "cannot overwrite directory: src/a.rs");
  EXPECT_FALSE(ws.exists("gen/new.rs"));
  EXPECT_EQ(ws.read_file("bin.dat"), binary);
}

TEST(Snapshots, RecordingRefusesWhatItCannotRead) {
  TempWorkspace ws;
  TempWorkspace outside;
  ws.write_file("locked.txt", "secret");
  ::chmod(ws.path("locked.txt").c_str(), 0);
  fs::create_symlink(outside.root(), ws.path("out"));
  auto snapshot = take_workspace_snapshot(ws.root());
  ASSERT_TRUE(snapshot);
  if (::geteuid() != 0) {
    EXPECT_EQ(
        record_files_before_change(*snapshot, {{{"locked.txt", "", false}}}).error().message(),
        "failed to record locked.txt: Permission denied (os error 13)");
  }
  EXPECT_EQ(record_files_before_change(*snapshot, {{{"out/x", "", false}}}).error().message(),
            "path resolves outside the workspace: out/x");
}

TEST(Snapshots, GitErrorsNameTheirClassAndCode) {
  const auto opened = git::open_repository_at("/nonexistent-vy-repo");
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().message().ends_with("; class=Os (2); code=NotFound (-3)"))
      << opened.error().message();
  EXPECT_EQ(git::git_error_class_name(GIT_ERROR_STASH), "Stash");
  EXPECT_EQ(git::git_error_code_name(GIT_ENOTFOUND), "NotFound");
  git_error_clear();
  EXPECT_EQ(git::last_git_error(GIT_ERROR).message(), "an unknown git error occurred");
  EXPECT_EQ(git::last_git_error(GIT_EEXISTS).message(),
            "an unknown git error occurred; code=Exists (-4)");
  git_error_set_str(GIT_ERROR_STASH, "there is nothing to stash.");
  EXPECT_EQ(git::last_git_error(GIT_ENOTFOUND).message(),
            "there is nothing to stash.; class=Stash (19); code=NotFound (-3)");
}

TEST(FailureOutputText, Table) {
  const struct {
    const char* stdout;
    const char* stderr;
    const char* chosen;
  } cases[] = {
      {"out", " \n\t\n", "out"},
      {"out", " x ", "stderr:\n x \nstdout:\nout"},
      {" \n", " x ", " x "},
      {"out", "warning: Docker not available; running locally\n", "out"},
      {"FAIL value\n", "warning: Docker not available; running locally\nerror[E0308]\n",
       "stderr:\nerror[E0308]\nstdout:\nFAIL value\n"},
      {"", "warning: Docker not available; running locally\nerror[E0308]\n", "error[E0308]\n"},
      {"out", "warning: Docker image 'rust:1.78-slim' not present locally; running locally\n  \n",
       "out"},
      {"", "warning: Docker is great\n", "warning: Docker is great\n"},
      {"", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure_output_text(c.stdout, c.stderr), c.chosen) << c.stderr;
}

// Labels and both streams stay within one cap: each keeps its newest characters, a short one whole.
TEST(FailureOutputText, BothStreamsShareTheCap) {
  auto lines = [](char c, std::size_t chars) { return std::string(chars - 1, c) + "\n"; };
  auto tail = [](const std::string& text, std::size_t chars) {
    return text.substr(text.size() - chars);
  };
  const std::size_t cap = std::string_view("stderr:\nstdout:\n").size() + 80;
  const std::string short_err = lines('e', 10), long_err = lines('e', 100);
  const std::string short_out = lines('o', 10), long_out = lines('o', 100);
  EXPECT_EQ(failure_output_text(long_out, short_err, cap),
            "stderr:\n" + short_err + "stdout:\n" + tail(long_out, 70));
  EXPECT_EQ(failure_output_text(short_out, long_err, cap),
            "stderr:\n" + tail(long_err, 70) + "stdout:\n" + short_out);
  EXPECT_EQ(failure_output_text(long_out, long_err, cap),
            "stderr:\n" + tail(long_err, 40) + "stdout:\n" + tail(long_out, 40));
  // Characters, not bytes: a Cyrillic stderr keeps its last 40 letters whole.
  std::string cyrillic;
  for (int i = 0; i < 99; ++i) cyrillic += "ж";
  cyrillic += "\n";
  std::string kept;
  for (int i = 0; i < 39; ++i) kept += "ж";
  EXPECT_EQ(failure_output_text(long_out, cyrillic, cap),
            "stderr:\n" + kept + "\nstdout:\n" + tail(long_out, 40));
}

}  // namespace
}  // namespace vy
