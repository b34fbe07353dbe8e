// The state folder's files in every odd state the disk can leave them in: what the start shows,
// and what the first save does with what it finds.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

#include "app/state/app_state.h"
#include "app/state/chat/chat_thread_ops.h"
#include "app/state/recording_launcher.h"

namespace vy::app {
namespace {

namespace fs = std::filesystem;
using testing::RecordingLauncher;
using testing::ScopedEnv;
using testing::TempFolder;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so compare with
// non-empty text to prove that it exists.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that closes at the end of the statement, so the text is in the file
// before the caller goes on. Existing content is replaced.
void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Looks at the entry itself and does not follow a link. A failed call is recorded by EXPECT, since
// ASSERT cannot be used in a function that returns a value, and the zeroed struct is returned.
struct stat lstat_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// Each call acts as a new program start with its own runtime, launcher and in-memory credentials.
// The folder comes from OSTREL_STATE_DIR, so set that first.
std::shared_ptr<AppState> load() {
  return load_app_state(std::make_shared<Runtime>(1), std::make_shared<RecordingLauncher>(),
                        std::make_shared<MemoryCredentialStore>());
}

// What the status line says could not be read at start, in English.
std::optional<std::string> read_failure(const AppState& state) {
  const std::optional<KeptText> failure = *state.store_read_failure.read();
  if (!failure) return std::nullopt;
  return failure->english;
}

// The returned status covers the write to disk as well, which is why the tests can use this as the
// first save after a start.
Status save_theme(AppState& state, std::string theme) {
  auto kv = state.kv.write();
  return kv_set(*kv, "ide.ui.theme_mode", std::move(theme));
}

// An unreadable store and a missing theme both give nullopt, so comparing with an expected theme
// fails in either case.
std::optional<std::string> theme_on_disk(const fs::path& store) {
  auto read = kv_read_file(store);
  if (!read || !read->entries.contains("ide.ui.theme_mode")) return std::nullopt;
  return read->entries.at("ide.ui.theme_mode");
}

// One row of the table. A row with an empty status must plant a store whose theme is "light",
// because the loop then checks that value too.
struct FolderCase {
  std::string name;
  // Plants the case in the state folder (which exists) or beside it.
  std::function<void(const fs::path& state, const fs::path& outside)> plant;
  // Text the status bar must show after the load, with the store's path; empty: "Ready".
  std::string status;
  // The loop puts the state folder's path and a space in front of this text and compares the whole
  // message, not a part of it.
  std::string save_error;  // empty: the first save succeeds
  std::function<void(const fs::path& state, const fs::path& outside)> after_save;
};

// Each row gets fresh folders and goes through the same steps: plant, load, check the status, save
// the theme "dark", check the store, then run the row's own check of what was kept.
TEST(StateFolderCases, EachOddStateIsShownAndSurvivesTheFirstSave) {
  const std::string valid = R"({"entries":{"ide.ui.theme_mode":"light"}})";
  std::vector<FolderCase> cases;
  cases.push_back({"FIFO as the store",
                   [](const fs::path& state, const fs::path&) {
                     // Opening a FIFO for reading normally blocks until a writer appears, so a
                     // load that did not look at the file type first would hang here.
                     ASSERT_EQ(::mkfifo((state / "app-kv.json").c_str(), 0600), 0);
                   },
                   "not a regular file (a FIFO)", "",
                   [](const fs::path& state, const fs::path&) {
                     // The backup is still a FIFO, so the entry itself was moved aside and not
                     // copied.
                     EXPECT_TRUE(S_ISFIFO(lstat_of(state / "app-kv.json.unreadable").st_mode));
                   }});
  cases.push_back({"link to /dev/zero as the store",
                   [](const fs::path& state, const fs::path&) {
                     // Reading this device never reaches an end, so the type must be judged by the
                     // link's target. The backup checked below is the link itself.
                     fs::create_symlink("/dev/zero", state / "app-kv.json");
                   },
                   "not a regular file (a character device)", "",
                   [](const fs::path& state, const fs::path&) {
                     EXPECT_EQ(fs::read_symlink(state / "app-kv.json.unreadable"), "/dev/zero");
                   }});
  cases.push_back({"a 100 MB store",
                   [&](const fs::path& state, const fs::path&) {
                     write_text(state / "app-kv.json", valid);
                     // Growing the file this way leaves a hole, so it takes hardly any disk space.
                     // Its size is 100 * 1048576 = 104857600 bytes, above the limit of 67108864
                     // named in the status.
                     ASSERT_EQ(::truncate((state / "app-kv.json").c_str(), 100LL << 20), 0);
                   },
                   "larger than 67108864 bytes (104857600 bytes)", "",
                   [](const fs::path& state, const fs::path&) {
                     const struct stat kept = lstat_of(state / "app-kv.json.unreadable");
                     EXPECT_EQ(kept.st_size, 100LL << 20);
                     // write_text leaves the mode to the umask, which usually lets others read the
                     // file, while the backup must be open to its owner only.
                     EXPECT_EQ(kept.st_mode & 07777, 0600u);
                   }});
  cases.push_back({"a store that starts with a byte-order mark",
                   [&](const fs::path& state, const fs::path&) {
                     // The mark must be skipped and the rest parsed: the row expects "Ready" and
                     // the theme "light", and no backup, since nothing was unreadable.
                     write_text(state / "app-kv.json", "\xEF\xBB\xBF" + valid);
                   },
                   "", "",
                   [](const fs::path& state, const fs::path&) {
                     EXPECT_FALSE(fs::exists(state / "app-kv.json.unreadable"));
                   }});
  cases.push_back({"a temporary file planted as a link",
                   [&](const fs::path& state, const fs::path& outside) {
                     write_text(state / "app-kv.json", valid);
                     write_text(outside / "victim.txt", "victim");
                     // The link sits where the save puts its temporary file. Writing through it
                     // would overwrite victim.txt outside the state folder.
                     fs::create_symlink(outside / "victim.txt", state / "app-kv.json.tmp");
                   },
                   "", "",
                   [](const fs::path& state, const fs::path& outside) {
                     EXPECT_EQ(file_text(outside / "victim.txt"), "victim");
                     // symlink_status looks at the link itself, so a link left behind would be
                     // found even if its target were gone.
                     EXPECT_FALSE(fs::exists(fs::symlink_status(state / "app-kv.json.tmp")));
                   }});
  cases.push_back({"a state folder that is a regular file",
                   [](const fs::path& state, const fs::path&) {
                     // The folder is still empty here, which remove() needs in order to delete a
                     // directory.
                     fs::remove(state);
                     write_text(state, "not a folder");
                   },
                   "is a regular file, not a folder", "is a regular file, not a folder",
                   [](const fs::path& state, const fs::path&) {
                     // The save has to fail without replacing the file that stands where the
                     // folder should be.
                     EXPECT_EQ(file_text(state), "not a folder");
                   }});

  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const fs::path state = temp.path() / "state";
    const fs::path outside = temp.path() / "outside";
    fs::create_directories(state);
    fs::create_directories(outside);
    // Planting comes before the load, which reads the store. An ASSERT that fails inside the
    // callback leaves only the callback, so the loop still runs the rest of the row.
    c.plant(state, outside);
    ScopedEnv env;
    env.set("OSTREL_STATE_DIR", state.string());

    auto app = load();
    const std::string status = read_failure(*app).value_or("Ready");
    if (c.status.empty()) {
      EXPECT_EQ(status, "Ready");
      EXPECT_EQ(*app->theme_mode.read(), "light");
    } else {
      EXPECT_NE(status.find(c.status), std::string::npos) << status;
      EXPECT_NE(status.find(state.string()), std::string::npos) << status;  // where it happened
    }

    Status saved = save_theme(*app, "dark");
    if (c.save_error.empty()) {
      ASSERT_TRUE(saved) << saved.error().message();
      EXPECT_EQ(theme_on_disk(state / "app-kv.json"), "dark");
      EXPECT_FALSE(fs::exists(fs::symlink_status(state / "app-kv.json.tmp")));
    } else {
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error().message(), state.string() + " " + c.save_error);
    }
    c.after_save(state, outside);
  }
}

// Three starts in a row each find a different broken store. The save after each start writes a
// good one, which the next round overwrites, so the backups must take the names .unreadable,
// .unreadable.1 and .unreadable.2 without replacing each other.
TEST(StateFolderCases, EveryUnreadableStoreKeepsItsOwnBackup) {
  TempFolder temp;
  ScopedEnv env;
  env.set("OSTREL_STATE_DIR", temp.path().string());
  const fs::path store = temp.path() / "app-kv.json";
  for (const std::string broken : {"first broken store", "second broken store", "third"}) {
    write_text(store, broken);
    auto app = load();
    // Position 0 means the message starts with this text. Without a failure the search runs on an
    // empty string and gives npos, so the check fails as it should.
    EXPECT_EQ(read_failure(*app).value_or("").find("Settings could not be read from " +
                                                   store.string() + ": expected "),
              0u);
    ASSERT_TRUE(save_theme(*app, "dark"));
  }
  EXPECT_EQ(file_text(temp.path() / "app-kv.json.unreadable"), "first broken store");
  EXPECT_EQ(file_text(temp.path() / "app-kv.json.unreadable.1"), "second broken store");
  EXPECT_EQ(file_text(temp.path() / "app-kv.json.unreadable.2"), "third");
  EXPECT_EQ(theme_on_disk(store), "dark");
}

// Here the store itself is readable and only the thread list in it is not, so the backups are
// entries in the same store: the base key first, then the base key with ".1".
TEST(StateFolderCases, EveryUnreadableThreadListKeepsItsOwnBackupKey) {
  TempFolder temp;
  ScopedEnv env;
  env.set("OSTREL_STATE_DIR", temp.path().string());
  const fs::path store = temp.path() / "app-kv.json";
  const std::string base(kChatThreadsBackupKey);
  for (const std::string broken : {R"(["first"])", R"(["second"])"}) {
    // The next start finds another unreadable list beside the backups of earlier ones.
    KvStore on_disk = kv_read_file(store).value_or(KvStore{});
    // Starts from the store on disk so that earlier backup entries stay in it. In the first round
    // there is no file yet, and an empty store is used.
    on_disk.entries[std::string(keys::kChatThreads)] = broken;
    ASSERT_TRUE(kv_write_file(store, on_disk));
    auto app = load();
    app->workspace.write()->workspace_root = "/ws";
    ChatMessageView message;
    message.content = "question";
    *app->chat_messages.write() = {message};
    // This save replaces the unreadable list, so its old text must be kept under a backup key by
    // then.
    save_active_chat_thread(*app);
  }
  auto entries = kv_read_file(store).value().entries;
  EXPECT_EQ(entries.at(base), R"(["first"])");
  EXPECT_EQ(entries.at(base + ".1"), R"(["second"])");
  EXPECT_FALSE(entries.contains(base + ".2"));
  // After two rounds the live key holds a list that parses again.
  EXPECT_TRUE(chat_threads_from_json(entries.at(std::string(keys::kChatThreads))));
}

// A full disk: the save fails, the old store stays whole and no partial temporary file is left.
// Needs a 64 KiB tmpfs, which only root may mount.
TEST(StateFolderCases, AFullDiskKeepsTheOldStoreAndLeavesNoTemporary) {
  TempFolder temp;
  const fs::path disk = temp.path() / "disk";
  fs::create_directories(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a 64 KiB tmpfs here: " << std::strerror(errno);
  }
  // Declared after the temporary folder and so destroyed before it: the disk is detached before
  // the folder tree is removed, also when an ASSERT ends the test early.
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  const fs::path store = disk / "state" / "app-kv.json";
  KvStore old_store;
  old_store.entries["ide.ui.theme_mode"] = "light";
  // The state folder does not exist on the new disk yet, so this write also has to create it.
  ASSERT_TRUE(kv_write_file(store, old_store));
  const std::string old_text = file_text(store);

  KvStore big = old_store;
  // 200 KiB cannot fit on the 64 KiB disk, while the small old store does, so only the second
  // write runs out of space.
  big.entries["ide.terminal.history.v1"] = std::string(200 * 1024, 'h');
  Status saved = kv_write_file(store, big);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "No space left on device (os error 28)");
  // Compares the raw text, so a store that was cut short or partly rewritten would show.
  EXPECT_EQ(file_text(store), old_text);
  EXPECT_FALSE(fs::exists(store.parent_path() / "app-kv.json.tmp"));
  EXPECT_EQ(theme_on_disk(store), "light");
}

}  // namespace
}  // namespace vy::app
