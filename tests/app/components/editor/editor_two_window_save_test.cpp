// Two windows of the program (two processes) on one folder, both with the file open, save it
// within a save's time of each other: one save lands whole, the other finds the file changed on
// disk and writes nothing. Never a mix, and never "Saved" from both when one text is gone. Each
// window is a child process running the editor's save task over its own state; a hard-linked file
// is written in place, a file of one name renamed over.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/components/editor/editor_view.h"
#include "app/state/credential_store.h"
#include "app/state/document_saves.h"
#include "app/state/job_launcher.h"
#include "core/support/gap_text.h"
#include "core/support/writer_scratch.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

namespace fs = std::filesystem;

enum WindowEnd { kSaved = 0, kChangedOnDisk = 2, kOther = 3 };

// A window that opened big.txt when it held `old_text` and saves `text` once the pipe `go` is
// closed, after `delay_us`. Exits with a WindowEnd.
pid_t start_window(const test::TempWorkspace& ws, const std::string& old_text,
                   const std::string& text, const int (&go)[2], useconds_t delay_us) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  ::close(go[1]);
  auto runtime = std::make_shared<Runtime>(1);
  auto state = std::make_shared<AppState>(runtime, unwired_job_launcher(),
                                          std::make_shared<MemoryCredentialStore>());
  state->workspace.write()->workspace_root = ws.root();
  state->open_documents.write()->push_back(OpenDocument{"big.txt", text, old_text, true});
  char byte = 0;
  (void)::read(go[0], &byte, 1);
  ::usleep(delay_us);
  const fs::path target = ws.path("big.txt");
  save_active_file(state, EditorSaveJob{.target = target,
                                        .text = std::make_shared<const GapText>(text),
                                        .path = "big.txt",
                                        .russian = false,
                                        .turn = take_document_write_turn(*state, target)});
  const std::string said = *state->status_text.read();
  if (said == "Saved big.txt") ::_exit(kSaved);
  ::_exit(said.starts_with("big.txt changed on disk since it was opened") ? kChangedOnDisk
                                                                          : kOther);
}

int end_of(pid_t child) {
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TwoWindowSave, OneSaveLandsAndTheOtherFindsTheFileChanged) {
  constexpr int kRounds = 40;
  // Two chunks of a write in place, of one size: only their bytes tell them apart.
  const std::size_t size = (1 << 20) + (1 << 19);
  const std::string old_text(size, 'o');
  const std::string first(size, 'a');
  const std::string second(size, 'b');
  std::mt19937 random(20261218);
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "two names: written in place" : "one name: renamed over");
    test::TempWorkspace ws{"vy-two-windows"};
    ws.write_file("big.txt", old_text);
    if (linked) fs::create_hard_link(ws.path("big.txt"), ws.path("other.txt"));
    int first_saved = 0;
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      ws.write_file("big.txt", old_text);  // in place: both names
      int go[2];
      ASSERT_EQ(::pipe(go), 0);
      std::uniform_int_distribution<useconds_t> delay(0, 3000);
      const pid_t a = start_window(ws, old_text, first, go, delay(random));
      const pid_t b = start_window(ws, old_text, second, go, delay(random));
      ::close(go[0]);
      ::close(go[1]);  // both go
      const int a_end = end_of(a);
      const int b_end = end_of(b);
      const std::string now = ws.read_file("big.txt");
      ASSERT_TRUE(now == first || now == second) << "mixed";
      if (linked) {
        EXPECT_TRUE(ws.read_file("other.txt") == now);
      }
      // The one whose text is there said "Saved"; the other was told the file changed.
      const bool a_landed = now == first;
      EXPECT_EQ(a_end, a_landed ? kSaved : kChangedOnDisk);
      EXPECT_EQ(b_end, a_landed ? kChangedOnDisk : kSaved);
      first_saved += a_landed ? 1 : 0;
      const std::vector<std::string> names = linked
                                                 ? std::vector<std::string>{"big.txt", "other.txt"}
                                                 : std::vector<std::string>{"big.txt"};
      EXPECT_EQ(test::folder_names(ws.root()), names);
    }
    std::printf("two windows saving %s: %d rounds, the first window's text landed %d times\n",
                linked ? "a hard-linked file" : "a file", kRounds, first_saved);
  }
}

}  // namespace
}  // namespace vy::app
