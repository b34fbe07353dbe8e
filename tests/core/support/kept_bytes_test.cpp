// What a writer killed part way leaves, and what the next sweep makes of it: a file written in
// place gets its old bytes back unless it holds all of the new ones or was replaced since; a
// writer's temporary files go; a live writer's files stay. The writers are child processes killed
// with SIGKILL at a step of the write.

#include "core/support/kept_bytes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/support/file_replace.h"
#include "core/support/writer_scratch.h"
#include "support/other_user.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using test::folder_names;
using test::TempWorkspace;

ReplaceStep g_kill_step = ReplaceStep::Write;
int g_kill_count = 0;

int kill_at(ReplaceStep step) {
  if (step == g_kill_step && --g_kill_count == 0) ::raise(SIGKILL);
  return 0;
}

// Saves `text` over `file` in a child killed at the `count`-th `step`; the child is gone when this
// returns.
void killed_save(const fs::path& file, const std::string& text, ReplaceStep step, int count,
                 bool as_nobody = false) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (as_nobody && (::setgid(test::kNoGroup) != 0 || ::setuid(test::kNobody) != 0)) _exit(3);
    g_kill_step = step;
    g_kill_count = count;
    set_replace_step_hook(kill_at);
    (void)replace_file(file, text);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

std::vector<std::string> scratch_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const std::string& name : folder_names(folder)) {
    if (is_writer_scratch_name(name)) names.push_back(name);
  }
  return names;
}

const std::string kOld = std::string(3 << 20, 'o');
const std::string kNew = std::string((3 << 20) + 11, 'n');

TEST(KeptBytes, TheSweepPutsBackWhatAKilledWriterCut) {
  struct Case {
    const char* name;
    bool linked;
    ReplaceStep step;
    int count;
    std::function<void(const TempWorkspace&)> after_kill;  // another program, before the sweep
    std::string expected;                                  // the file after the sweep
    bool put_back;
  };
  const std::vector<Case> cases = {
      {"killed before the first byte in place",
       true,
       ReplaceStep::WriteInPlace,
       1,
       {},
       kOld,
       false},
      {"killed in the middle of the write in place",
       true,
       ReplaceStep::WriteInPlace,
       3,
       {},
       kOld,
       true},
      {"killed before the flush of the new bytes",
       true,
       ReplaceStep::FlushInPlace,
       1,
       {},
       kNew,
       false},
      {"killed before the old bytes were removed",
       true,
       ReplaceStep::RemoveCopy,
       1,
       {},
       kNew,
       false},
      {"killed in the middle, then replaced by another program", true, ReplaceStep::WriteInPlace, 3,
       [](const TempWorkspace& ws) {
         ws.write_file("other-program.txt", "theirs");
         fs::rename(ws.path("other-program.txt"), ws.path("doc.txt"));
       },
       "theirs", false},
      {"killed before the rename", false, ReplaceStep::Rename, 1, {}, kOld, false},
      {"killed while it wrote the new file", false, ReplaceStep::Write, 2, {}, kOld, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempWorkspace ws;
    ws.write_file("doc.txt", kOld);
    if (c.linked) fs::create_hard_link(ws.path("doc.txt"), ws.path("link.txt"));
    killed_save(ws.path("doc.txt"), kNew, c.step, c.count);
    EXPECT_EQ(scratch_names(ws.root()).size(), 1u);
    if (c.after_kill) c.after_kill(ws);

    const SweptScratch swept = sweep_writer_scratch(ws.root());
    EXPECT_TRUE(ws.read_file("doc.txt") == c.expected);
    if (c.linked && !c.after_kill) {
      EXPECT_TRUE(ws.read_file("link.txt") == c.expected);
    }
    EXPECT_EQ(swept.put_back,
              c.put_back ? std::vector<fs::path>{ws.path("doc.txt")} : std::vector<fs::path>{});
    EXPECT_EQ(swept.removed, 1u);
    EXPECT_EQ(scratch_names(ws.root()), std::vector<std::string>{});
    // Nothing is put back twice.
    EXPECT_EQ(sweep_writer_scratch(ws.root()).removed, 0u);
  }
}

// A file in a folder its user may not write keeps its old bytes in the kept-bytes folder; the
// sweep of that folder puts them back.
TEST(KeptBytes, OldBytesKeptInTheStateFolderArePutBack) {
  if (::geteuid() != 0) GTEST_SKIP() << "a folder its user cannot write needs another user";
  TempWorkspace ws;
  ASSERT_EQ(::chmod(ws.root().c_str(), 0755), 0);
  ws.write_file("d/doc.txt", kOld);
  ws.mkdir("state");
  for (const char* path : {"d", "d/doc.txt", "state"}) {
    ASSERT_EQ(::chown(ws.path(path).c_str(), test::kNobody, test::kNoGroup), 0);
  }
  ASSERT_EQ(::chmod(ws.path("d").c_str(), 0555), 0);
  set_kept_bytes_folder(ws.path("state"));
  killed_save(ws.path("d/doc.txt"), kNew, ReplaceStep::WriteInPlace, 2, true);
  EXPECT_EQ(scratch_names(ws.path("state")).size(), 1u);
  EXPECT_EQ(folder_names(ws.path("d")), std::vector<std::string>{"doc.txt"});

  EXPECT_TRUE(put_back_before_open(ws.path("d/doc.txt")));
  set_kept_bytes_folder({});
  EXPECT_TRUE(ws.read_file("d/doc.txt") == kOld);
  EXPECT_EQ(folder_names(ws.path("state")), std::vector<std::string>{});
}

// The files of a writer that still runs are left alone: this process's own, and one locked by a
// live process whatever its name says.
TEST(KeptBytes, ALiveWritersFilesAreLeftAlone) {
  TempWorkspace ws;
  const std::string own = writer_scratch_name(ScratchKind::Temporary, 1);
  ws.write_file(own, "being written");

  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string locked =
      std::string(kWriterScratchPrefix) + std::to_string(gone) + "-1-00000000000000ff.tmp";
  ws.write_file(locked, "held");
  const int held = ::open(ws.path(locked).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const std::string dead =
      std::string(kWriterScratchPrefix) + std::to_string(gone) + "-1-00000000000000fe.tmp";
  ws.write_file(dead, "left behind");
  ws.write_file(".ostrel-write-notes.txt", "a name that only looks like one");

  const SweptScratch swept = sweep_writer_scratch(ws.root());
  EXPECT_EQ(swept.removed, 1u);
  EXPECT_EQ(folder_names(ws.root()),
            (std::vector<std::string>{own, locked, ".ostrel-write-notes.txt"}));
  ::close(held);
  EXPECT_EQ(sweep_writer_scratch(ws.root()).removed, 1u);
}

TEST(WriterScratch, NamesTellTheirWriter) {
  const std::string name = writer_scratch_name(ScratchKind::Kept, 0xabc);
  ASSERT_TRUE(is_writer_scratch_name(name));
  const auto parsed = parse_writer_scratch_name(name);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->pid, ::getpid());
  EXPECT_EQ(parsed->kind, ScratchKind::Kept);
  EXPECT_TRUE(scratch_writer_runs(*parsed));
  // The same process id with another start is another process.
  EXPECT_FALSE(scratch_writer_runs({parsed->pid, parsed->start + 1, ScratchKind::Kept}));
  for (const char* other : {"doc.txt", ".ostrel-write-1-2.tmp", ".ostrel-write-x-2-ab.tmp",
                            ".ostrel-write-1-2-ab.txt", ".ostrel-write-1-2-AB.tmp"}) {
    EXPECT_FALSE(parse_writer_scratch_name(other)) << other;
  }
}

}  // namespace
}  // namespace vy
