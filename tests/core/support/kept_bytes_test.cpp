// What a writer killed part way leaves, and what the next sweep makes of it: a file written in
// place gets its old bytes back when it holds what the cut write left, and is left as it is when
// anything else wrote it since, its old bytes kept aside; a record that is not whole, or names a
// file it does not stand beside, is never applied; a writer's temporary files go; a live writer's
// files stay. The writers are child processes killed with SIGKILL at a step of the write.

#include "core/support/kept_bytes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/support/file_replace.h"
#include "core/support/fnv1a.h"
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

SweepScope scope_of(const TempWorkspace& ws) {
  return {ws.root(), ws.path(".ostrel/recovered")};
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(KeptBytes, TheSweepPutsBackWhatAKilledWriterCut) {
  struct Case {
    const char* name;
    bool linked;
    ReplaceStep step;
    int count;
    std::function<void(const TempWorkspace&)> after_kill;  // another program, before the sweep
    std::string expected;                                  // the file after the sweep
    bool put_back;
    bool kept = false;  // the old bytes kept aside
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
       "theirs", false, true},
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

    const SweptScratch swept = sweep_writer_scratch(ws.root(), scope_of(ws));
    EXPECT_TRUE(ws.read_file("doc.txt") == c.expected);
    if (c.linked && !c.after_kill) {
      EXPECT_TRUE(ws.read_file("link.txt") == c.expected);
    }
    EXPECT_EQ(swept.put_back,
              c.put_back ? std::vector<fs::path>{ws.path("doc.txt")} : std::vector<fs::path>{});
    ASSERT_EQ(swept.kept.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_TRUE(read_bytes(swept.kept[0].kept) == kOld);
    }
    EXPECT_EQ(swept.removed, 1u);
    EXPECT_EQ(scratch_names(ws.root()), std::vector<std::string>{});
    // Nothing is put back twice.
    EXPECT_EQ(sweep_writer_scratch(ws.root(), scope_of(ws)).removed, 0u);
  }
}

// The mix a write in place killed before its third chunk leaves: 2 MiB of the new bytes, then the
// old ones.
const std::string kCut = kNew.substr(0, 2 << 20) + kOld.substr(2 << 20);

// The one record beside the file in `folder`.
fs::path the_record(const fs::path& folder) {
  const std::vector<std::string> names = scratch_names(folder);
  EXPECT_EQ(names.size(), 1u);
  return names.empty() ? fs::path() : folder / names.front();
}

// Each row: a hard-linked file's save killed inside the write in place, then one event before the
// next start (another program, another window), then the sweep of the next start or of the file's
// next open. No text of the user's is lost: the file keeps what the event left, and the record's
// old bytes are either put back or kept aside and named.
TEST(KeptBytes, APutBackNeverDestroysALaterWrite) {
  struct Case {
    const char* name;
    std::function<void(const TempWorkspace&)> event;
    // The files after the sweep, by name ("" for one that is gone).
    std::string doc;
    std::string link;
    int put_back;  // how many times doc.txt got its old bytes back
    bool kept;     // the old bytes kept aside, under doc.txt's name
    bool damaged = false;
  };
  const std::string theirs = "their text\n";
  const std::vector<Case> cases = {
      {"nothing happens", {}, kOld, kOld, 1, false},
      {"rewritten in place by another program",
       [&](const TempWorkspace& ws) { ws.write_file("doc.txt", theirs); }, theirs, theirs, 0, true},
      {"rewritten in place with as many bytes",
       [&](const TempWorkspace& ws) { ws.write_file("doc.txt", std::string(kOld.size(), 'x')); },
       std::string(kOld.size(), 'x'), std::string(kOld.size(), 'x'), 0, true},
      {"appended to",
       [&](const TempWorkspace& ws) {
         std::ofstream(ws.path("doc.txt"), std::ios::binary | std::ios::app) << "more\n";
       },
       kCut + "more\n", kCut + "more\n", 0, true},
      {"truncated", [&](const TempWorkspace& ws) { fs::resize_file(ws.path("doc.txt"), 1000); },
       kCut.substr(0, 1000), kCut.substr(0, 1000), 0, true},
      {"both names removed and a new file made at the name",
       [&](const TempWorkspace& ws) {
         struct stat before {};
         ASSERT_EQ(::stat(ws.path("doc.txt").c_str(), &before), 0);
         fs::remove(ws.path("doc.txt"));
         fs::remove(ws.path("link.txt"));
         // Most file systems give the freed inode number to the next file: try for it.
         for (int attempt = 0; attempt < 20; ++attempt) {
           ws.write_file("doc.txt", theirs);
           struct stat now {};
           if (::stat(ws.path("doc.txt").c_str(), &now) == 0 && now.st_ino == before.st_ino) break;
           ws.write_file("spare-" + std::to_string(attempt), "");
           fs::remove(ws.path("doc.txt"));
         }
         if (!fs::exists(ws.path("doc.txt"))) ws.write_file("doc.txt", theirs);
         for (int attempt = 0; attempt < 20; ++attempt) {
           fs::remove(ws.path("spare-" + std::to_string(attempt)));
         }
         fs::create_hard_link(ws.path("doc.txt"), ws.path("link.txt"));
       },
       theirs, theirs, 0, true},
      {"renamed",
       [&](const TempWorkspace& ws) { fs::rename(ws.path("doc.txt"), ws.path("doc.broken")); }, "",
       kCut, 0, true},
      {"one name removed", [&](const TempWorkspace& ws) { fs::remove(ws.path("doc.txt")); }, "",
       kCut, 0, true},
      {"saved whole by another window",
       [&](const TempWorkspace& ws) { ASSERT_TRUE(replace_file(ws.path("doc.txt"), theirs)); },
       theirs, theirs, 0, true},
      {"saved by another window, cut too",
       [&](const TempWorkspace& ws) {
         killed_save(ws.path("doc.txt"), std::string(kOld.size(), 's'), ReplaceStep::WriteInPlace,
                     2);
       },
       kOld, kOld, 2, false},
      {"saved by another window, cut too, its record's time no later",
       [&](const TempWorkspace& ws) {
         const fs::path first = the_record(ws.root());
         killed_save(ws.path("doc.txt"), std::string(kOld.size(), 's'), ReplaceStep::WriteInPlace,
                     2);
         for (const std::string& name : scratch_names(ws.root())) {
           if (ws.root() / name != first) {
             fs::last_write_time(ws.root() / name,
                                 fs::last_write_time(first) - std::chrono::hours(1));
           }
         }
       },
       kOld, kOld, 2, false},
      {"the record cut short",
       [&](const TempWorkspace& ws) {
         const fs::path record = the_record(ws.root());
         fs::resize_file(record, fs::file_size(record) / 2);
       },
       kCut, kCut, 0, false, true},
  };
  for (const bool through_open : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (through_open ? ", the file's open" : ", the next start"));
      TempWorkspace ws;
      ws.write_file("doc.txt", kOld);
      fs::create_hard_link(ws.path("doc.txt"), ws.path("link.txt"));
      killed_save(ws.path("doc.txt"), kNew, ReplaceStep::WriteInPlace, 3);
      ASSERT_TRUE(ws.read_file("doc.txt") == kCut);
      if (c.event) c.event(ws);

      const SweptScratch swept = through_open
                                     ? put_back_before_open(ws.path("doc.txt"), scope_of(ws))
                                     : sweep_writer_scratch(ws.root(), scope_of(ws));
      if (c.doc.empty()) {
        EXPECT_FALSE(fs::exists(ws.path("doc.txt")));
      } else {
        EXPECT_TRUE(ws.read_file("doc.txt") == c.doc);
      }
      EXPECT_TRUE(ws.read_file("link.txt") == c.link);
      if (fs::exists(ws.path("doc.broken"))) {
        EXPECT_TRUE(ws.read_file("doc.broken") == kCut);
      }
      EXPECT_EQ(swept.put_back,
                std::vector<fs::path>(static_cast<std::size_t>(c.put_back), ws.path("doc.txt")));
      ASSERT_EQ(swept.kept.size(), c.kept ? 1u : 0u);
      if (c.kept) {
        EXPECT_EQ(swept.kept[0].file, ws.path("doc.txt"));
        EXPECT_EQ(swept.kept[0].kept.parent_path().parent_path(), ws.path(".ostrel/recovered"));
        EXPECT_EQ(swept.kept[0].kept.filename(), "doc.txt");
        EXPECT_TRUE(read_bytes(swept.kept[0].kept) == kOld);
      }
      ASSERT_EQ(swept.damaged.size(), c.damaged ? 1u : 0u);
      if (c.damaged) {
        // The record as it is, kept for the user, never applied.
        EXPECT_EQ(read_bytes(swept.damaged[0].kept).size(), fs::file_size(swept.damaged[0].kept));
        EXPECT_TRUE(read_bytes(swept.damaged[0].kept).find(kOld.substr(0, 4096)) !=
                    std::string::npos);
      }
      // A put-back first keeps what it replaces.
      if (c.put_back > 0) {
        bool cut_kept = false;
        for (const auto& entry : fs::recursive_directory_iterator(ws.path(".ostrel/recovered"))) {
          cut_kept = cut_kept || (entry.is_regular_file() && read_bytes(entry.path()) == kCut);
        }
        EXPECT_TRUE(cut_kept);
      }
      // Every record is done with, and none is done twice.
      EXPECT_EQ(scratch_names(ws.root()), std::vector<std::string>{});
      const SweptScratch again = sweep_writer_scratch(ws.root(), scope_of(ws));
      EXPECT_TRUE(again.put_back.empty() && again.kept.empty() && again.removed == 0);
    }
  }
}

// A record written as `head` (a file name, an inode and a device) with `old` as its old bytes and
// nothing new, whole by its own head.
std::string crafted_record(const std::string& file, const struct stat& info,
                           const std::string& old) {
  return fmt::format(
      "ostrel kept bytes\nfile {}\n{}\ninode {}\ndevice {}\nnew 0 {:016x}\n"
      "old {} {:016x}\n\n{}",
      file.size(), file, static_cast<std::uint64_t>(info.st_ino),
      static_cast<std::uint64_t>(info.st_dev), fnv1a64(""), old.size(), fnv1a64(old), old);
}

// A record names only the file it stands beside, or from the state folder a file below the
// workspace reached without a link: one shipped in a cloned folder that names a file elsewhere is
// refused and left where it is, and the file elsewhere keeps its bytes.
TEST(KeptBytes, ARecordIsNeverFollowedAsAPath) {
  TempWorkspace ws;
  const std::string notes = "the user's notes\n";
  ws.write_file("outside/notes.txt", notes);
  ws.write_file("outside/x", notes);
  ws.write_file("repo/a/b", notes);
  ws.write_file("repo/src/mine.txt", notes);
  fs::create_symlink(ws.path("outside/notes.txt"), ws.path("repo/src/link.txt"));
  fs::create_directory_symlink(ws.path("outside"), ws.path("repo/linked"));
  const std::vector<std::pair<std::string, std::string>> victims = {
      {"../outside/x", "outside/x"},
      {"../../outside/notes.txt", "outside/notes.txt"},
      {"a/b", "repo/a/b"},
      {".", "repo/src"},
      {"..", "repo"},
      {"link.txt", "outside/notes.txt"},
  };
  const std::string dead = std::string(kWriterScratchPrefix) + "1-1-";
  int next = 0;
  const auto record_name = [&] { return dead + fmt::format("{:016x}.kept", ++next); };
  std::vector<std::string> beside;
  for (const auto& [named, victim] : victims) {
    struct stat info {};
    ASSERT_EQ(::stat(ws.path(victim).c_str(), &info), 0);
    beside.push_back(record_name());
    ws.write_file("repo/src/" + beside.back(), crafted_record(named, info, "EVIL"));
  }
  // Another user's record of this user's file.
  if (::geteuid() == 0) {
    struct stat info {};
    ASSERT_EQ(::stat(ws.path("repo/src/mine.txt").c_str(), &info), 0);
    beside.push_back(record_name());
    ws.write_file("repo/src/" + beside.back(), crafted_record("mine.txt", info, "EVIL"));
    ASSERT_EQ(::chown(ws.path("repo/src/" + beside.back()).c_str(), test::kNobody, test::kNoGroup),
              0);
  }
  // Not records at all, though named as one: read no further than a record's head, never waited
  // on, left where they are.
  beside.push_back(record_name());
  ASSERT_EQ(::mkfifo(ws.path("repo/src/" + beside.back()).c_str(), 0600), 0);
  beside.push_back(record_name());
  fs::create_symlink("/dev/zero", ws.path("repo/src/" + beside.back()));
  beside.push_back(record_name());
  ws.mkdir("repo/src/" + beside.back());
  beside.push_back(record_name());
  ws.write_file("repo/src/" + beside.back(), "");
  fs::resize_file(ws.path("repo/src/" + beside.back()), std::uintmax_t{100} << 20);
  // In the state folder: a file outside the workspace, one reached through a linked folder, one
  // whose path climbs out.
  ws.mkdir("state");
  struct stat outside {};
  ASSERT_EQ(::stat(ws.path("outside/notes.txt").c_str(), &outside), 0);
  std::vector<std::string> stated;
  for (const fs::path& named : {ws.path("outside/notes.txt"), ws.path("repo/linked/notes.txt"),
                                ws.path("repo/src/../../outside/notes.txt")}) {
    stated.push_back(record_name());
    ws.write_file("state/" + stated.back(), crafted_record(named.string(), outside, "EVIL"));
  }
  set_kept_bytes_folder(ws.path("state"));
  const SweepScope scope{ws.path("repo"), ws.path("repo/.ostrel/recovered")};
  SweptScratch swept = sweep_writer_scratch(ws.path("repo/src"), scope);
  add_swept(swept, put_back_before_open(ws.path("repo/src/main.c"), scope));
  set_kept_bytes_folder({});

  EXPECT_TRUE(swept.put_back.empty());
  EXPECT_TRUE(swept.kept.empty());
  EXPECT_TRUE(swept.damaged.empty());
  EXPECT_EQ(ws.read_file("outside/notes.txt"), notes);
  EXPECT_EQ(ws.read_file("outside/x"), notes);
  EXPECT_EQ(ws.read_file("repo/a/b"), notes);
  EXPECT_EQ(ws.read_file("repo/src/mine.txt"), notes);
  // Refused records stay where they are.
  EXPECT_EQ(scratch_names(ws.path("repo/src")).size(), beside.size());
  EXPECT_EQ(scratch_names(ws.path("state")).size(), stated.size());
}

// A record of an earlier version (the old bytes only, with the new ones' size and hash) is still
// read: its file held what the write left, which it cannot tell from a later write, so the file
// stays as it is and the old bytes are kept aside.
TEST(KeptBytes, AnEarlierVersionsRecordStillKeepsTheOldBytes) {
  for (const bool file_is_new : {false, true}) {
    SCOPED_TRACE(file_is_new ? "the file holds all the new bytes" : "the file holds the cut");
    TempWorkspace ws;
    ws.write_file("doc.txt", file_is_new ? kNew : kCut);
    struct stat info {};
    ASSERT_EQ(::stat(ws.path("doc.txt").c_str(), &info), 0);
    ws.write_file(
        std::string(kWriterScratchPrefix) + "1-1-00000000000000aa.kept",
        fmt::format("ostrel kept bytes\nfile 7\ndoc.txt\ninode {}\nnew {} {:016x}\n\n{}",
                    static_cast<std::uint64_t>(info.st_ino), kNew.size(), fnv1a64(kNew), kOld));
    const SweptScratch swept = sweep_writer_scratch(ws.root(), scope_of(ws));
    EXPECT_TRUE(ws.read_file("doc.txt") == (file_is_new ? kNew : kCut));
    EXPECT_TRUE(swept.put_back.empty());
    ASSERT_EQ(swept.kept.size(), file_is_new ? 0u : 1u);
    if (!file_is_new) {
      EXPECT_TRUE(read_bytes(swept.kept[0].kept) == kOld);
    }
    EXPECT_EQ(scratch_names(ws.root()), std::vector<std::string>{});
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

  EXPECT_EQ(put_back_before_open(ws.path("d/doc.txt"), scope_of(ws)).put_back,
            std::vector<fs::path>{ws.path("d/doc.txt")});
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

  const SweptScratch swept = sweep_writer_scratch(ws.root(), scope_of(ws));
  EXPECT_EQ(swept.removed, 1u);
  EXPECT_EQ(folder_names(ws.root()),
            (std::vector<std::string>{own, locked, ".ostrel-write-notes.txt"}));
  ::close(held);
  EXPECT_EQ(sweep_writer_scratch(ws.root(), scope_of(ws)).removed, 1u);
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
