// Saves killed part way, then the workspace opened again (what a start of the program on the folder
// does): nothing any killed writer made is left, a file written in place has its old text back,
// and a live writer's temporary file (another window's) is left alone while nothing shows, lists,
// searches, indexes or commits it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/components/file_tree/file_tree_rows.h"
#include "app/state/open_file_jobs.h"
#include "app/state/open_workspace_job.h"
#include "core/mcp/tools/tool_calls.h"
#include "core/support/file_replace.h"
#include "core/support/writer_scratch.h"
#include "live_state.h"
#include "support/git_fixture.h"

namespace vy::app {
namespace {

namespace fs = std::filesystem;

ReplaceStep g_step = ReplaceStep::Write;
int g_count = 0;
bool g_wait = false;

int stop_at(ReplaceStep step) {
  if (step != g_step || --g_count != 0) return 0;
  if (g_wait) ::pause();  // the live writer: waits until it is killed
  ::raise(SIGKILL);
  return 0;
}

// A child saving `text` over `file`, killed at the `count`-th `step`, or waiting there.
pid_t save_in_child(const fs::path& file, const std::string& text, ReplaceStep step, int count,
                    bool wait = false) {
  const pid_t child = ::fork();
  if (child == 0) {
    g_step = step;
    g_count = count;
    g_wait = wait;
    set_replace_step_hook(stop_at);
    (void)replace_file(file, text);
    ::_exit(0);
  }
  return child;
}

void killed_save(const fs::path& file, const std::string& text, ReplaceStep step, int count) {
  const pid_t child = save_in_child(file, text, step, count);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
}

std::vector<std::string> scratch_files(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (is_writer_scratch_name(entry.path().filename().string())) {
      found.push_back(entry.path().lexically_relative(root).string());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool looks_like_scratch(const std::string& path) {
  return path.find(kWriterScratchPrefix) != std::string::npos;
}

TEST(WriterLeftovers, AStartSweepsKilledSavesAndNothingShowsALiveWritersFile) {
  test::GitFixture repo;
  const fs::path root = repo.root();
  const std::string old_text(1 << 20, 'o');
  const std::string new_text = std::string((2 << 20) + 5, 'n') + " NEWTEXT\n";
  for (int i = 0; i < 10; ++i) repo.write_file("src/f" + std::to_string(i) + ".txt", old_text);
  repo.write_file("linked.txt", old_text);
  fs::create_hard_link(root / "linked.txt", root / "src/linked-too.txt");
  repo.commit_all("first");

  // Ten saves killed at steps where a rename writer has its temporary file, one killed while it
  // writes a file in place, and one live writer of another process.
  const std::vector<std::pair<ReplaceStep, int>> kills = {{ReplaceStep::Write, 2},
                                                          {ReplaceStep::Flush, 1},
                                                          {ReplaceStep::Rename, 1},
                                                          {ReplaceStep::Write, 3},
                                                          {ReplaceStep::KeepOwnerAndMode, 1}};
  for (int i = 0; i < 10; ++i) {
    const auto& [step, count] = kills[static_cast<std::size_t>(i) % kills.size()];
    killed_save(root / ("src/f" + std::to_string(i) + ".txt"), new_text, step, count);
  }
  killed_save(root / "linked.txt", new_text, ReplaceStep::WriteInPlace, 2);
  const pid_t live = save_in_child(root / "src/f0.txt", new_text, ReplaceStep::Flush, 1, true);
  ASSERT_TRUE(testing::eventually([&] { return scratch_files(root).size() == 12; }))
      << scratch_files(root).size();

  testing::LiveState state;
  state.open_and_wait(root);

  const std::vector<std::string> left = scratch_files(root);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with("src/.ostrel-write-" + std::to_string(live) + "-")) << left[0];
  EXPECT_TRUE(repo.read_file("linked.txt") == old_text);
  EXPECT_TRUE(repo.read_file("src/linked-too.txt") == old_text);
  EXPECT_EQ(state.status(),
            "linked.txt was put back to its text from before a save that was cut off");
  for (int i = 0; i < 10; ++i) {
    const std::string now = repo.read_file("src/f" + std::to_string(i) + ".txt");
    EXPECT_TRUE(now == old_text || now == new_text) << i;
  }

  // The explorer, the assistant's listing and search, the index and its commit pass it by.
  std::vector<FileTreeRow> rows;
  build_file_tree(root, "", 0, {"src"}, rows);
  EXPECT_GT(rows.size(), 10u);
  for (const FileTreeRow& row : rows) EXPECT_FALSE(looks_like_scratch(row.path)) << row.path;
  const ToolContext tools = test::tool_context(root);
  const auto tree = test::call_tool(tools, "get_file_tree", "{}");
  ASSERT_TRUE(tree) << tree.error().message();
  EXPECT_FALSE(looks_like_scratch(tree->stdout)) << tree->stdout;
  EXPECT_NE(tree->stdout.find("src/f0.txt"), std::string::npos);
  const auto found = test::call_tool(tools, "search_in_files", R"({"query":"NEWTEXT"})");
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(found->data->at("matches").size(), 0u) << found->stdout;
  for (const GraphNode& node : state.state->graph_snapshot.read()->nodes) {
    const std::string path = node.meta.file_path ? node.meta.file_path->str() : std::string();
    EXPECT_FALSE(looks_like_scratch(path)) << path;
  }
  repo.write_file("src/f0.txt", "changed by the user\n");
  const auto committed = test::call_tool(tools, "git_commit", "{}");
  ASSERT_TRUE(committed) << committed.error().message();
  EXPECT_TRUE(committed->success) << committed->stderr;
  EXPECT_EQ(repo.git({"show", "--name-only", "--format=", "HEAD"}), "src/f0.txt\n");
  // Besides what the put-back replaced, kept in .ostrel/recovered.
  EXPECT_EQ(repo.git({"ls-files", "--others", "--exclude-standard", "--", ".",
                      ":(exclude).ostrel/recovered"}),
            left[0] + "\n");

  // Once that writer is gone, the next open removes its file too.
  ::kill(live, SIGKILL);
  ASSERT_EQ(::waitpid(live, nullptr, 0), live);
  state.open_and_wait(root);
  EXPECT_EQ(scratch_files(root), std::vector<std::string>{});
}

// A save cut off while it wrote a hard-linked file in place, then the file rewritten by another
// program before the next start: the start (or the file's next open) leaves the file as the other
// program made it, keeps the text from before the save in .ostrel/recovered and says where.
TEST(WriterLeftovers, AFileChangedAfterACutSaveKeepsBothTexts) {
  for (const bool through_open : {false, true}) {
    SCOPED_TRACE(through_open ? "the file's open" : "the workspace open");
    test::TempWorkspace ws{"vy-cut-changed"};
    const fs::path root = ws.root();
    const std::string old_text(2 << 20, 'o');
    const std::string theirs = "repaired in another program\n";
    ws.write_file("src/big.txt", old_text);
    fs::create_hard_link(root / "src/big.txt", root / "other.txt");
    killed_save(root / "src/big.txt", std::string(2 << 20, 'n'), ReplaceStep::WriteInPlace, 2);
    ws.write_file("src/big.txt", theirs);  // in place, as vim writes a hard-linked file

    testing::LiveState state;
    if (through_open) {
      state.state->workspace.write()->workspace_root = root;
      OpenFileJob job;
      job.path = "src/big.txt";
      job.absolute = root / "src/big.txt";
      job.generation = state.generation();
      open_file_task(state.state, job);
    } else {
      state.open_and_wait(root);
    }
    EXPECT_EQ(ws.read_file("src/big.txt"), theirs);
    EXPECT_EQ(ws.read_file("other.txt"), theirs);
    const std::string prefix = "Kept your later changes to src/big.txt; its earlier text is in ";
    const std::string said = state.status();
    ASSERT_TRUE(said.starts_with(prefix)) << said;
    const std::string kept = said.substr(prefix.size());
    EXPECT_TRUE(kept.starts_with(".ostrel/recovered/")) << kept;
    EXPECT_TRUE(kept.ends_with("/src/big.txt")) << kept;
    EXPECT_TRUE(ws.read_file(kept) == old_text);
    EXPECT_EQ(scratch_files(root), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace vy::app
