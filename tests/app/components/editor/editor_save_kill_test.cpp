// A save killed at any moment, or at any step of replacing the file, leaves the file with its old
// text or its new one, whole, once the next start (or the next open of the file) has put back
// what a write in place cut, and nothing beside it. The save runs in a child process as ctrl-s
// runs it (the editor's save task over a real state) and is killed with SIGKILL; a plain file is
// replaced by a rename, a file with a second name is written in place.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <string>

#include "app/components/editor/editor_view.h"
#include "app/state/credential_store.h"
#include "app/state/document_saves.h"
#include "app/state/job_launcher.h"
#include "core/fs_context/scratch_sweep.h"
#include "core/support/file_replace.h"
#include "core/support/kept_bytes.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

namespace fs = std::filesystem;

std::string lines(const char* form, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 64);
  for (int i = 0; text.size() < bytes; ++i) text += form + std::to_string(i) + "\n";
  return text;
}

int g_kill_at = 0;
int g_steps = 0;

int kill_at_step(ReplaceStep) {
  if (++g_steps == g_kill_at) ::raise(SIGKILL);
  return 0;
}

class SaveKill : public ::testing::Test {
 protected:
  // Starts a child that saves the new text over the old one; it exits 0 once "Saved" shows.
  pid_t start_save() {
    const pid_t child = ::fork();
    if (child != 0) return child;
    g_steps = 0;
    if (g_kill_at > 0) set_replace_step_hook(kill_at_step);
    auto runtime = std::make_shared<Runtime>(1);
    auto state = std::make_shared<AppState>(runtime, unwired_job_launcher(),
                                            std::make_shared<MemoryCredentialStore>());
    state->workspace.write()->workspace_root = ws.root();
    state->open_documents.write()->push_back(OpenDocument{"big.txt", new_text, old_text, true});
    const fs::path target = ws.path("big.txt");
    save_active_file(state, EditorSaveJob{.target = target,
                                          .text = std::make_shared<const GapText>(new_text),
                                          .path = "big.txt",
                                          .russian = false,
                                          .turn = take_document_write_turn(*state, target)});
    ::_exit(*state->status_text.read() == "Saved big.txt" ? 0 : 1);
  }

  // Gives the file a second name, for the saves that write in place.
  void link() { fs::create_hard_link(ws.path("big.txt"), ws.path("other.txt")); }
  bool linked() const { return fs::exists(ws.path("other.txt")); }

  // Waits for the child, then runs what the next start does (the workspace open's sweep) or, every
  // other round, what the next open of the file does; tells what the file holds under both names,
  // then puts the old text back.
  int wait_and_look(pid_t child, bool& was_new) {
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (++looks % 2 == 0) {
      (void)put_back_before_open(ws.path("big.txt"), workspace_sweep_scope(ws.root()));
    } else {
      (void)sweep_workspace_scratch(ws.root());
    }
    const std::string now = ws.read_file("big.txt");
    EXPECT_TRUE(now == old_text || now == new_text) << now.size() << " bytes";
    if (linked()) {
      EXPECT_TRUE(ws.read_file("other.txt") == now);
    }
    was_new = now == new_text;
    for (const auto& entry : fs::directory_iterator(ws.root())) {
      // .ostrel/recovered keeps what a put-back replaced.
      if (entry.path().filename() != "big.txt" && entry.path().filename() != "other.txt" &&
          entry.path().filename() != ".ostrel") {
        ADD_FAILURE() << "left beside it: " << entry.path().filename();
        ++leftovers;
        fs::remove(entry.path());
      }
    }
    fs::remove_all(ws.path(".ostrel"));  // what the put-backs replaced, megabytes a round
    ws.write_file("big.txt", old_text);  // in place: both names
    return status;
  }

  test::TempWorkspace ws{"vy-save-kill"};
  const std::string old_text = lines("the old text, line ", 5 << 20);
  const std::string new_text = lines("new: ", (5 << 20) + 4096);
  int leftovers = 0;
  int looks = 0;
};

TEST_F(SaveKill, KilledAtEachStepTheFileIsOldOrNew) {
  ws.write_file("big.txt", old_text);
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "written in place" : "renamed over");
    if (in_place) link();
    int old_files = 0;
    int new_files = 0;
    for (g_kill_at = 1;; ++g_kill_at) {
      SCOPED_TRACE("killed at step " + std::to_string(g_kill_at));
      bool was_new = false;
      const int status = wait_and_look(start_save(), was_new);
      if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(was_new);
        break;
      }
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      (was_new ? new_files : old_files) += 1;
    }
    // Up to the rename (or the flush of the bytes written in place) the old text, from it the new.
    EXPECT_GT(old_files, 5);
    EXPECT_EQ(new_files, in_place ? 2 : 1);
    std::printf("%s, killed at each of its %d steps: %d left the old text, %d the new one\n",
                in_place ? "written in place" : "renamed over", old_files + new_files, old_files,
                new_files);
  }
  EXPECT_EQ(leftovers, 0);
}

// The first rounds run to their end to measure the shortest span of a save; the others are killed
// at a random moment of it.
TEST_F(SaveKill, KilledAtRandomMomentsTheFileIsOldOrNew) {
  constexpr int kMeasured = 3;
  ws.write_file("big.txt", old_text);
  std::mt19937 random(std::random_device{}());
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "written in place" : "renamed over");
    int rounds = in_place ? 200 : 30;
    if (const char* wanted = std::getenv("VY_SAVE_KILL_ROUNDS")) rounds = std::atoi(wanted);
    if (in_place) link();
    g_kill_at = 0;
    long span_us = std::numeric_limits<long>::max();
    int old_files = 0;
    int new_files = 0;
    int finished = 0;
    for (int round = 0; round < kMeasured + rounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      const auto started = std::chrono::steady_clock::now();
      const pid_t child = start_save();
      ASSERT_GT(child, 0);
      if (round >= kMeasured) {
        ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<long>(0, span_us)(random)));
        ::kill(child, SIGKILL);
      }
      bool was_new = false;
      const int status = wait_and_look(child, was_new);
      if (round < kMeasured) {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        span_us = std::min<long>(span_us, std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - started)
                                              .count());
        continue;
      }
      finished += WIFEXITED(status) ? 1 : 0;
      (was_new ? new_files : old_files) += 1;
    }
    std::printf(
        "%s, %d saves killed at random: %d left the old text, %d the new one (%d had finished), "
        "no other; a whole save %ld us\n",
        in_place ? "written in place" : "renamed over", rounds, old_files, new_files, finished,
        span_us);
  }
  EXPECT_EQ(leftovers, 0);
}

}  // namespace
}  // namespace vy::app
