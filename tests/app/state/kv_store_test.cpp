/*
 * Exercises the store against real files in a temporary folder named by OSTREL_STATE_DIR. kv_load
 * reads the file into a KvStore or reports why it can't; kv_set changes the entries in memory and
 * then saves, merging the store's own changes into what the file holds at that moment. The tests
 * compare the returned store with the disk: bytes, permission bits, leftover temporary files and
 * the copy kept of an unreadable file. The string-list table at the end works on memory alone.
 */
#include "app/state/kv_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <vector>

#include "app/state/state_test_env.h"

namespace vy::app {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempFolder;

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. A
// failed stat is recorded as a test failure and yields 0 from the zeroed struct.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// A file that can't be opened reads as an empty string, so a missing file shows up as a mismatch
// in the comparison.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes in place, past the store's own saving. The stream is a temporary, so the file is closed
// when the statement ends and the next call sees all of it.
void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class KvStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // None of these folders is created here, so a test can see which call makes them.
    state_ = temp_.path() / "data" / "vy-ide" / "state";
    env_.set("OSTREL_STATE_DIR", state_.string());
  }
  fs::path store_file() const { return state_ / "app-kv.json"; }

  TempFolder temp_;
  ScopedEnv env_;
  fs::path state_;
};

TEST_F(KvStoreTest, FirstSaveCreatesPrivateFolderAndFileWithoutTemporary) {
  // Under umask 022 default modes would be readable by others, so the private modes below must
  // come from the store itself. The old mask is put back before the first assertion on the save,
  // which could leave the test early.
  mode_t old_mask = ::umask(022);
  auto store = kv_load();
  ASSERT_TRUE(store) << store.error().message();
  EXPECT_TRUE(store->entries.empty());
  // Loading alone creates nothing on disk; the folder appears with the first save.
  EXPECT_FALSE(fs::exists(state_));

  Status saved = kv_set(*store, "ide.ui.theme_mode", "dark");
  ::umask(old_mask);
  ASSERT_TRUE(saved) << saved.error().message();

  EXPECT_EQ(mode_of(state_), 0700u);
  EXPECT_EQ(mode_of(state_.parent_path()), 0700u);  // created ancestors are private too
  EXPECT_EQ(mode_of(store_file()), 0600u);
  EXPECT_FALSE(fs::exists(state_ / "app-kv.json.tmp"));
  EXPECT_FALSE(fs::exists(state_ / "app-kv.json.unreadable"));
  EXPECT_EQ(file_text(store_file()),
            "{\n  \"entries\": {\n    \"ide.ui.theme_mode\": \"dark\"\n  }\n}");

  auto reloaded = kv_load();
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(kv_get(*reloaded, "ide.ui.theme_mode").value(), "dark");
}

TEST_F(KvStoreTest, SaveMakesAnExistingFolderAndFilePrivate) {
  fs::create_directories(state_);
  ::chmod(state_.c_str(), 0755);
  write_text(store_file(), R"({"entries":{"a":"b"}})");
  ::chmod(store_file().c_str(), 0644);
  // Neither the text nor the 0666 mode of this leftover may reach the store file.
  write_text(state_ / "app-kv.json.tmp", "stale");
  ::chmod((state_ / "app-kv.json.tmp").c_str(), 0666);

  auto store = kv_load();
  ASSERT_TRUE(store);
  ASSERT_TRUE(kv_set(*store, "c", "d"));
  EXPECT_EQ(mode_of(state_), 0700u);
  EXPECT_EQ(mode_of(store_file()), 0600u);
  EXPECT_FALSE(fs::exists(state_ / "app-kv.json.tmp"));
  auto reloaded = kv_read_file(store_file());
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(reloaded->entries,
            (std::unordered_map<std::string, std::string>{{"a", "b"}, {"c", "d"}}));
}

// Only the permissions of others are taken away: a folder the user made read-only stays so.
TEST_F(KvStoreTest, SaveNeverGivesTheFolderPermissionsItDidNotHave) {
  // Pairs of the mode before and after a save. The second is the first with the group and other
  // bits cleared: 0555 & 0700 is 0500, so no write bit is added for the owner.
  const std::vector<std::pair<mode_t, mode_t>> modes = {
      {0755, 0700}, {0750, 0700}, {0700, 0700}, {0500, 0500}, {0555, 0500}};
  for (const auto& [before, after] : modes) {
    SCOPED_TRACE(before);
    fs::create_directories(state_);
    ASSERT_EQ(::chmod(state_.c_str(), before), 0);
    KvStore store = kv_load().value();
    // Root writes into any folder; anyone else cannot write into one without the write bit.
    Status saved = kv_set(store, "k", "v");
    EXPECT_EQ(static_cast<bool>(saved), ::geteuid() == 0 || (after & 0200) != 0);
    // Checked after a refused save too: 0555 is tightened to 0500 even when the file can't be
    // written.
    EXPECT_EQ(mode_of(state_), after);
    ::chmod(state_.c_str(), 0700);
    fs::remove_all(state_);
  }
}

TEST_F(KvStoreTest, LoadRemovesTheTemporaryFileOfAnInterruptedSave) {
  fs::create_directories(state_);
  write_text(store_file(), R"({"entries":{"a":"b"}})");
  write_text(state_ / "app-kv.json.tmp", R"({"entries":{"a":"half-writ)");
  auto store = kv_load();
  ASSERT_TRUE(store);
  EXPECT_EQ(store->entries.at("a"), "b");
  EXPECT_FALSE(fs::exists(state_ / "app-kv.json.tmp"));
  // Also when the store itself does not read.
  write_text(store_file(), "broken");
  write_text(state_ / "app-kv.json.tmp", "left");
  // The load fails on the broken store, yet still has to clear the temporary file.
  EXPECT_FALSE(kv_load());
  EXPECT_FALSE(fs::exists(state_ / "app-kv.json.tmp"));
}

TEST_F(KvStoreTest, SetReplacesRemovesAndKeepsKeysVerbatim) {
  KvStore store = kv_load().value();
  ASSERT_TRUE(kv_set(store, " spaced.key ", "one"));
  ASSERT_TRUE(kv_set(store, "other", "x"));
  ASSERT_TRUE(kv_set(store, "other", "y"));
  ASSERT_TRUE(kv_set(store, "missing", std::nullopt));  // removing a missing key is no error
  auto reloaded = kv_load().value();
  EXPECT_EQ(reloaded.entries, (std::unordered_map<std::string, std::string>{{" spaced.key ", "one"},
                                                                            {"other", "y"}}));

  ASSERT_TRUE(kv_set(store, "other", std::nullopt));
  EXPECT_EQ(kv_load().value().entries.count("other"), 0u);

  Status bad = kv_set(store, "bad key", "v");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "key contains invalid characters");
  // A key refused by validation never enters memory, unlike a change whose write fails, which
  // stays there.
  EXPECT_EQ(store.entries.count("bad key"), 0u);
  EXPECT_EQ(kv_load().value().entries.size(), 1u);
}

TEST_F(KvStoreTest, EmptyStoreIsWrittenAsEmptyEntriesObject) {
  KvStore store = kv_load().value();
  // Removing a key that isn't there still writes the file.
  ASSERT_TRUE(kv_set(store, "gone", std::nullopt));
  EXPECT_EQ(file_text(store_file()), "{\n  \"entries\": {}\n}");
}

TEST_F(KvStoreTest, FailedSaveKeepsChangeInMemoryAndLaterSaveWritesAll) {
  fs::create_directories(state_.parent_path());
  // A plain file in the folder's place makes the save fail for any user, root included.
  write_text(state_, "a file where the folder should be");
  KvStore store = kv_load().value_or(KvStore{});
  EXPECT_FALSE(kv_set(store, "first", "1"));
  EXPECT_EQ(store.entries.at("first"), "1");

  fs::remove(state_);
  ASSERT_TRUE(kv_set(store, "second", "2"));
  // The second save also carries "first", left over from the failed one.
  EXPECT_EQ(kv_load().value().entries.size(), 2u);
}

TEST_F(KvStoreTest, UnreadableFileIsCopiedAsideBeforeFirstSave) {
  // Three ways to be unreadable: valid JSON with a number as a value, text that isn't JSON, and
  // broken UTF-8.
  const std::vector<std::string> unreadable = {"{\"entries\": {\"a\": 1}}", "not json at all",
                                               "{\"entries\":{\"a\":\"\xFF\"}}"};
  for (const auto& content : unreadable) {
    SCOPED_TRACE(content);
    fs::remove_all(state_);
    fs::create_directories(state_);
    write_text(store_file(), content);

    auto loaded = kv_load();
    ASSERT_FALSE(loaded);
    // The load returned an error, so this is a default-built store that carries no mark of the
    // unreadable file.
    KvStore store = loaded.value_or(KvStore{});
    ASSERT_TRUE(kv_set(store, "ide.ui.theme_mode", "light"));

    fs::path backup = state_ / "app-kv.json.unreadable";
    EXPECT_EQ(file_text(backup), content);
    EXPECT_EQ(mode_of(backup), 0600u);
    EXPECT_EQ(kv_load().value().entries.at("ide.ui.theme_mode"), "light");

    // Only the file that failed to load is kept: later saves leave the copy alone.
    write_text(backup, "kept");
    ASSERT_TRUE(kv_set(store, "ide.ui.theme_mode", "dark"));
    EXPECT_EQ(file_text(backup), "kept");
  }
}

TEST_F(KvStoreTest, NoCopyIsMadeOfAReadableOrMissingFile) {
  KvStore fallback;                         // a store not read from the file
  ASSERT_TRUE(kv_set(fallback, "a", "1"));  // nothing there yet
  KvStore another;
  ASSERT_TRUE(kv_set(another, "b", "2"));  // a readable file takes the change, keeping its keys
  EXPECT_FALSE(fs::exists(state_ / "app-kv.json.unreadable"));
  EXPECT_EQ(kv_load().value().entries,
            (std::unordered_map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));
}

TEST_F(KvStoreTest, ASaveWritesItsKeysOntoTheFileAsItIsThen) {
  KvStore mine = kv_load().value();
  ASSERT_TRUE(kv_set(mine, "mine.kept", "1"));
  ASSERT_TRUE(kv_set(mine, "mine.gone", "1"));
  KvStore theirs = kv_load().value();  // another program's store, read now
  ASSERT_TRUE(kv_set(theirs, "theirs.key", "2"));
  ASSERT_TRUE(kv_set(theirs, "mine.kept", "changed by them"));

  // My removal and my new key go onto what they saved; keys I did not touch stay theirs.
  ASSERT_TRUE(kv_set(mine, "mine.gone", std::nullopt));
  ASSERT_TRUE(kv_set(mine, "mine.new", "3"));
  // In memory "mine.kept" was still "1" when these saves ran. Since only keys changed since the
  // last save are written, the other store's value stands instead of being reverted.
  const std::unordered_map<std::string, std::string> expected{
      {"mine.kept", "changed by them"}, {"theirs.key", "2"}, {"mine.new", "3"}};
  EXPECT_EQ(kv_load().value().entries, expected);
  EXPECT_EQ(mine.entries, expected);  // memory follows the file
  EXPECT_TRUE(mine.unsaved_keys.empty());
}

TEST_F(KvStoreTest, ReadErrorsAreReported) {
  fs::create_directories(store_file());  // a folder where the file should be
  auto folder = kv_read_file(store_file());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message(), "not a regular file (a folder)");

  fs::path invalid = temp_.path() / "invalid.json";
  write_text(invalid, "{\"entries\":{\"a\":\"\xC3\"}}");
  auto bad_utf8 = kv_read_file(invalid);
  ASSERT_FALSE(bad_utf8);
  EXPECT_EQ(bad_utf8.error().message(), "stream did not contain valid UTF-8");

  auto missing = kv_read_file(temp_.path() / "none" / "app-kv.json");
  // A missing file, even in a missing folder, is an empty store and not an error.
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->entries.empty());
}

TEST_F(KvStoreTest, EmptyStateDirVariableFailsLoadAndSave) {
  // A variable that is set but empty is an error; no default folder is used in its place.
  env_.set("OSTREL_STATE_DIR", "");
  auto loaded = kv_load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message(), "OSTREL_STATE_DIR is empty");
  KvStore store;
  Status saved = kv_set(store, "a", "b");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "OSTREL_STATE_DIR is empty");
  EXPECT_EQ(store.entries.at("a"), "b");
}

TEST(KvStringListTest, ValuesTable) {
  KvStore store;
  store.entries = {{"list", R"(["a","b c","\u0416"])"},
                   {"empty", "[]"},
                   {"word", "recent"},
                   {"numbers", R"(["a",1])"},
                   {"object", R"({"a":"b"})"},
                   {"broken", R"(["a")"}};
  using List = std::optional<std::vector<std::string>>;
  EXPECT_EQ(kv_get_string_list(store, "list"), List({"a", "b c", "\xD0\x96"}));
  // An empty list is a present value, spelled with an explicit vector to keep it apart from
  // nullopt.
  EXPECT_EQ(kv_get_string_list(store, "empty"), List(std::vector<std::string>{}));
  EXPECT_EQ(kv_get_string_list(store, "word"), std::nullopt);
  // One element that isn't a string refuses the whole list.
  EXPECT_EQ(kv_get_string_list(store, "numbers"), std::nullopt);
  EXPECT_EQ(kv_get_string_list(store, "object"), std::nullopt);
  EXPECT_EQ(kv_get_string_list(store, "broken"), std::nullopt);
  EXPECT_EQ(kv_get_string_list(store, "absent"), std::nullopt);
  // The error kv_get gives for a malformed key becomes nullopt here, the same answer as for an
  // absent one.
  EXPECT_EQ(kv_get_string_list(store, "bad key"), std::nullopt);
}

}  // namespace
}  // namespace vy::app
