// The apply-and-verify cycle against the other writers of the workspace: an editor's save and the
// assistant's write_file of files the cycle does not write, at random moments of its first
// moments, in a git work tree with uncommitted changes.
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/cycle/apply_verify_cycle.h"
#include "core/mcp/tools/stub_programs.h"
#include "core/runtime/write_turn_sets.h"
#include "core/support/file_replace.h"
#include "support/git_fixture.h"

namespace vy {
namespace {

using nlohmann::ordered_json;
using test::GitFixture;
using test::StubPrograms;

// Each round runs one cycle against a stubbed cargo while two threads rewrite files the cycle does
// not edit, then compares the files and the git state with what the round should leave. The cycle
// and both threads take their turns from one WriteTurns object, made anew for every round. The
// first 25 rounds let verification pass and the next 25 make it fail, so both the kept and the
// rolled-back outcome meet the same writers. Events are dropped, since the outcome and the work
// tree are all that is checked.
class NoEvents final : public CycleEventSink {
 public:
  void send_cycle_event(CycleEvent) const override {}
};

// A writer of one file as the editor's save and write_file are: the file's turn, then the one
// replacement routine.
void write_in_turn(WriteTurns& turns, const std::filesystem::path& root, const std::string& path,
                   const std::string& text) {
  // Kept in a named local so that the turns live until the function returns, after the replacement
  // is done.
  const std::vector<WriteTurns::Turn> held = wait_for_workspace_turns(&turns, root, {path});
  ASSERT_TRUE(replace_file(root / path, text));
}

llm::ChatResponse fix_reply(const std::string& contents) {
  // The extra braces after "edits" make an array holding one object; with one pair fewer the value
  // would be the object itself.
  const ordered_json reply = {{"summary", "fix"},
                              {"edits", {{{"path", "src/value.rs"}, {"contents", contents}}}}};
  return llm::ChatResponse{reply.dump(), {}, ordered_json(nullptr)};
}

TEST(CycleWriters, SavesOfOtherFilesOutliveTheCycleAndTheTreeStaysPut) {
  StubPrograms stubs{"cargo"};
  GitFixture repo;
  repo.write_file("Cargo.toml", "[package]\n");
  repo.write_file("src/value.rs", "1\n");
  repo.write_file("notes.txt", "notes\n");
  repo.write_file("other.txt", "committed\n");
  for (int i = 0; i < 300; ++i) {
    repo.write_file("data/file-" + std::to_string(i) + ".txt", std::to_string(i) + "\n");
  }
  repo.commit_all("project");
  repo.write_file("other.txt", "uncommitted change\n");
  repo.write_file("untracked.txt", "untracked\n");
  // Read after the commit, so every round can show that the cycle left no commit of its own.
  const std::string head = repo.head();

  std::mt19937 random(61);
  std::uniform_int_distribution<int> moment_us(0, 120'000);
  for (const bool passing : {true, false}) {
    stubs.env().set("VY_STUB_EXIT", passing ? "0" : "1");
    for (int round = 0; round < 25; ++round) {
      SCOPED_TRACE((passing ? "passing, round " : "rolled back, round ") + std::to_string(round));
      // A passing round leaves "2\n" here, so the file is put back before the next one.
      repo.write_file("src/value.rs", "1\n");
      auto turns = std::make_shared<WriteTurns>();
      CycleRequest request;
      request.workspace_root = repo.root();
      request.locale = "en";
      request.instruction = "make it 42";
      request.changes = {{"src/value.rs", "2\n", false}};
      request.max_attempts = 1;
      // Copied, not moved: the threads below go on using the same object.
      request.write_turns = turns;
      const ChatOnce chat = [](llm::ChatRequest) -> Result<llm::ChatResponse> {
        return fix_reply("3\n");
      };
      const std::string saved = "saved in round " + std::to_string(round) + "\n";
      const std::string written = "written in round " + std::to_string(round) + "\n";
      // Both delays are drawn before the threads start, so the generator is never used from two
      // threads.
      const auto save_at = std::chrono::microseconds(moment_us(random));
      const auto write_at = std::chrono::microseconds(moment_us(random));
      std::thread saver([&] {
        std::this_thread::sleep_for(save_at);
        write_in_turn(*turns, repo.root(), "notes.txt", saved);
      });
      std::thread writer([&] {
        std::this_thread::sleep_for(write_at);
        write_in_turn(*turns, repo.root(), "data/file-17.txt", written);
      });
      auto outcome =
          run_apply_verify_cycle_with(chat, std::move(request), std::make_unique<NoEvents>(), {});
      // Joined before the first assertion that can return, because destroying a joinable thread
      // ends the program.
      saver.join();
      writer.join();
      ASSERT_TRUE(outcome) << outcome.error().message();
      EXPECT_EQ(outcome->rolled_back, !passing);
      // The model's "3\n" fits neither outcome, so an edit of its that stayed would fail here.
      EXPECT_EQ(repo.read_file("src/value.rs"), passing ? "2\n" : "1\n");
      EXPECT_EQ(repo.read_file("notes.txt"), saved);
      EXPECT_EQ(repo.read_file("data/file-17.txt"), written);
      EXPECT_EQ(repo.read_file("other.txt"), "uncommitted change\n");
      EXPECT_EQ(repo.read_file("untracked.txt"), "untracked\n");
      EXPECT_EQ(repo.git({"stash", "list"}), "");
      EXPECT_EQ(repo.head(), head);
      // Limited to two paths because the writers change tracked files too. The blank before M
      // means changed but not staged.
      EXPECT_EQ(repo.git({"status", "--porcelain", "--", "other.txt", "untracked.txt"}),
                " M other.txt\n?? untracked.txt\n");
      // Leaves the inner loop only. The failure stays recorded, so after a failed passing round
      // the other mode still runs its round 0 and then stops.
      if (::testing::Test::HasFailure()) break;
    }
  }
}

}  // namespace
}  // namespace vy
