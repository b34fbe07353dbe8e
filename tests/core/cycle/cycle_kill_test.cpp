// An apply-and-verify cycle killed part way, then the next start's recovery: the targets hold what
// they held before the cycle, a change the user made meanwhile stays and its earlier text is kept
// and named, and the recovery tells of the cut cycle once.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/cycle/apply_verify_cycle.h"
#include "core/git_ops/cycle_journal.h"
#include "core/git_ops/staging_child.h"
#include "core/git_ops/staging_recovery.h"
#include "core/mcp/tools/stub_programs.h"
#include "core/support/file_replace.h"
#include "support/git_fixture.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using test::GitFixture;
using test::StubPrograms;
using test::TempWorkspace;

class NoEvents final : public CycleEventSink {
 public:
  void send_cycle_event(CycleEvent) const override {}
};

// Every file below the root with its bytes; ".git" and the recovered texts aside.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  return vy::test::tree_of(root, {".git", ".ostrel"});
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

llm::ChatResponse fix_reply(int attempt) {
  const std::string n = std::to_string(attempt);
  const ordered_json edits = {{{"path", "src/value.rs"}, {"contents", "repair " + n + "\n"}},
                              {{"path", "README.md"}, {"contents", "rewritten " + n + "\n"}},
                              {{"path", "gen/deep/new.rs"}, {"contents", "made " + n + "\n"}}};
  const ordered_json reply = {{"summary", "fix " + n}, {"edits", edits}};
  return llm::ChatResponse{reply.dump(), {}, ordered_json(nullptr)};
}

struct KillCase {
  const char* name;
  int kill_at_call;  // the model's call (1-based) in which the process is killed
  // In that call, before the kill: the user saves this file (a target the cycle wrote), or the
  // cycle's rollback has put back the earlier text of src/value.rs.
  const char* user_saves = nullptr;
  bool rolled_back_value = false;
  // After the kill, before the next start: the user changes this target in another program.
  const char* changed_after = nullptr;
};

// Runs the cycle in a child process that is killed as the case says; its wait status.
int run_cycle_in_child(const fs::path& root, const KillCase& c) {
  const pid_t child = ::fork();
  if (child == 0) {
    int calls = 0;
    const ChatOnce chat = [&](llm::ChatRequest) -> Result<llm::ChatResponse> {
      if (++calls == c.kill_at_call) {
        if (c.user_saves != nullptr) (void)replace_file(root / c.user_saves, "mine\n");
        if (c.rolled_back_value) (void)replace_file(root / "src/value.rs", "1\n");
        ::raise(SIGKILL);
      }
      return fix_reply(calls);
    };
    CycleRequest request;
    request.workspace_root = root;
    request.locale = "en";
    request.instruction = "make it 42";
    request.changes = {{"src/value.rs", "2\n", false}};
    request.max_attempts = 3;
    (void)run_apply_verify_cycle_with(chat, std::move(request), std::make_unique<NoEvents>(), {});
    ::_exit(0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return status;
}

TEST(CycleKill, TheNextStartRollsTheCutCycleBackAndKeepsTheUsersChanges) {
  StubPrograms stubs{"cargo"};
  stubs.env().set("VY_STUB_EXIT", "1");  // the checks never pass
  const KillCase cases[] = {
      {"after the apply", 1},
      {"after the first repair", 2},
      {"after the second repair", 3},
      {"after a repair, a target saved by the user meanwhile", 2, "README.md"},
      {"after a repair, a target changed before the next start", 2, nullptr, false, "README.md"},
      {"the rollback cut short after its first file", 2, nullptr, true},
  };
  for (const bool git : {true, false}) {
    for (const KillCase& c : cases) {
      SCOPED_TRACE(std::string(git ? "git: " : "folder: ") + c.name);
      std::optional<GitFixture> repo;
      std::optional<TempWorkspace> folder;
      if (git) {
        repo.emplace();
      } else {
        folder.emplace("vy-cycle-kill");
      }
      const fs::path root = repo ? repo->root() : folder->root();
      const auto write = [&](const std::string& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary | std::ios::trunc) << text;
      };
      write("Cargo.toml", "[package]\n");
      write("src/value.rs", "1\n");
      write("README.md", "readme\n");
      write("notes.txt", "notes\n");
      if (repo) {
        repo->commit_all("project");
        write("notes.txt", "uncommitted\n");
      }
      const auto before = tree_of(root);

      ASSERT_TRUE(WIFSIGNALED(run_cycle_in_child(root, c)));
      ASSERT_TRUE(fs::exists(root / ".ostrel-staging"));
      if (c.changed_after != nullptr) write(c.changed_after, "changed after\n");

      const StagingRecovery recovery = recover_interrupted_applies(root);
      EXPECT_EQ(recovery.cut_cycles, 1U);
      EXPECT_EQ(recovery.kept, 0U);
      auto after = tree_of(root);
      const char* kept = c.user_saves != nullptr ? c.user_saves : c.changed_after;
      if (kept != nullptr) {
        ASSERT_EQ(recovery.kept_changes.size(), 1U);
        EXPECT_EQ(recovery.kept_changes[0].path, kept);
        // The user's text stays; the one from before the cycle is kept where the notice says.
        EXPECT_EQ(after[kept], c.user_saves != nullptr ? "mine\n" : "changed after\n");
        EXPECT_EQ(read_file(root / recovery.kept_changes[0].earlier), before.at(kept));
        after[kept] = before.at(kept);
      } else {
        EXPECT_TRUE(recovery.kept_changes.empty());
      }
      EXPECT_EQ(after, before);
      EXPECT_FALSE(fs::exists(root / "gen"));
      EXPECT_FALSE(fs::exists(root / ".ostrel-staging"));
      if (repo) {
        EXPECT_EQ(repo->git({"stash", "list"}), "");
      }
      // Once: the next start finds nothing more.
      EXPECT_EQ(recover_interrupted_applies(root).cut_cycles, 0U);
    }
  }
}

// The cycle's own rollback, an apply of the earlier texts, killed at each of its steps: that apply
// is undone first, then the cycle, so every target ends as it was before the cycle and nothing is
// taken for a change of the user's.
TEST(CycleKill, ARollbackCutAtEachOfItsStepsEndsWithTheEarlierTexts) {
  for (int step = 1; step <= 10; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    TempWorkspace ws("vy-cycle-rollback-kill");
    ws.write_file("a.txt", "old a\n");
    ws.write_file("b.txt", "old b\n");
    const pid_t child = ::fork();
    if (child == 0) {
      auto journal = CycleJournal::begin(fs::canonical(ws.root()));
      const std::vector<StagedChange> written = {{"a.txt", "cycle a\n", false},
                                                 {"b.txt", "cycle b\n", false},
                                                 {"gen/c.txt", "cycle c\n", false}};
      if (!journal || !journal->before_write(written) || !apply_staged_writes(ws.root(), written)) {
        ::_exit(1);
      }
      const std::vector<StagedChange> earlier = {{"a.txt", "old a\n", false},
                                                 {"b.txt", "old b\n", false}};
      (void)apply_staged_writes(ws.root(), earlier, test::kill_at_step(step));
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    const StagingRecovery recovery = recover_interrupted_applies(ws.root());
    EXPECT_EQ(recovery.cut_cycles, 1U);
    EXPECT_EQ(recovery.kept, 0U);
    EXPECT_TRUE(recovery.kept_changes.empty());
    EXPECT_EQ(ws.read_file("a.txt"), "old a\n");
    EXPECT_EQ(ws.read_file("b.txt"), "old b\n");
    EXPECT_FALSE(ws.exists("gen"));
    EXPECT_FALSE(ws.exists(".ostrel-staging"));
    EXPECT_FALSE(ws.exists(".ostrel"));
  }
}

}  // namespace
}  // namespace vy
