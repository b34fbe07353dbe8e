// A save killed at any moment must leave a store file that reads back with either the old or the
// new entries: the store is rewritten through a temporary file that is renamed over the old one.
// Two programs saving one store at once keep each other's keys.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "app/state/kv_store.h"
#include "app/state/state_test_env.h"

namespace vy::app {
namespace {

TEST(KvKilledSaveTest, KilledSaveNeverLeavesTheStoreUnreadable) {
  testing::TempFolder temp;
  const auto path = temp.path() / "state" / "app-kv.json";
  // The new value needs escaping throughout, so its file differs from the old one in every byte
  // range.
  const std::string old_value(128 * 1024, 'a');
  std::string new_value;
  for (int i = 0; i < 16 * 1024; ++i) new_value += "\"line\"\n\\";

  KvStore initial;
  initial.entries["ide.big.v1"] = old_value;
  ASSERT_TRUE(kv_write_file(path, initial));
  // Kill times spread over a few saves, whatever this disk's fsync costs.
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(kv_write_file(path, initial));
  auto one_save = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);

  std::mt19937 random(12345);
  std::uniform_int_distribution<long> delay_us(0, 4 * one_save.count() + 2000);
  int saw_new = 0;
  for (int round = 0; round < 25; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      KvStore store = initial;
      store.replaces_file_safely = true;
      for (bool use_new = true;; use_new = !use_new) {
        store.entries["ide.big.v1"] = use_new ? new_value : old_value;
        (void)kv_write_file(path, store);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    auto read = kv_read_file(path);
    ASSERT_TRUE(read) << "round " << round << ": " << read.error().message();
    ASSERT_EQ(read->entries.size(), 1u);
    const std::string& value = read->entries.at("ide.big.v1");
    ASSERT_TRUE(value == old_value || value == new_value) << "round " << round;
    saw_new += value == new_value;
  }
  EXPECT_GT(saw_new, 0);
}

// A child process that saves `saves` keys of its own ("<prefix>.<n>"), one save each, through the
// store's read-merge-write; exits 0 when every save succeeded.
pid_t start_saver(const std::filesystem::path& path, const std::string& prefix, int saves) {
  pid_t child = ::fork();
  if (child != 0) return child;
  auto loaded = kv_read_file(path);
  KvStore store = loaded ? std::move(*loaded) : KvStore{};
  int failures = 0;
  for (int n = 0; n < saves; ++n) {
    (void)kv_put(store, prefix + "." + std::to_string(n), std::string(64, 'x'));
    failures += !kv_save_file(path, store);
  }
  ::_exit(failures == 0 ? 0 : 1);
}

TEST(KvKilledSaveTest, TwoProgramsSavingOneStoreKeepEachOthersKeys) {
  testing::TempFolder temp;
  const auto path = temp.path() / "state" / "app-kv.json";
  KvStore initial;
  initial.entries["ide.shared"] = "kept";
  ASSERT_TRUE(kv_write_file(path, initial));

  const pid_t first = start_saver(path, "first", 300);
  const pid_t second = start_saver(path, "second", 300);
  for (pid_t child : {first, second}) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
  }
  auto read = kv_read_file(path);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->entries.size(), 601u);
  for (int n = 0; n < 300; ++n) {
    EXPECT_TRUE(read->entries.contains("first." + std::to_string(n))) << n;
    EXPECT_TRUE(read->entries.contains("second." + std::to_string(n))) << n;
  }
  EXPECT_TRUE(read->entries.contains("ide.shared"));
}

TEST(KvKilledSaveTest, TwoProgramsKilledMidSaveLeaveAWholeStoreWithEverySavedKey) {
  testing::TempFolder temp;
  const auto path = temp.path() / "state" / "app-kv.json";
  std::mt19937 random(777);
  std::uniform_int_distribution<long> delay_us(0, 300'000);
  for (int round = 0; round < 6; ++round) {
    KvStore initial;
    initial.entries["ide.shared"] = "kept";
    ASSERT_TRUE(kv_write_file(path, initial));
    const pid_t first = start_saver(path, "first", 100'000);
    const pid_t second = start_saver(path, "second", 100'000);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(first, SIGKILL);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random) / 4));
    ::kill(second, SIGKILL);
    for (pid_t child : {first, second}) ASSERT_EQ(::waitpid(child, nullptr, 0), child);

    auto read = kv_read_file(path);
    ASSERT_TRUE(read) << "round " << round << ": " << read.error().message();
    // Each saver's keys are saved in order: whatever it saved last, it saved every key before it.
    for (const std::string prefix : {"first", "second"}) {
      int saved = 0;
      while (read->entries.contains(prefix + "." + std::to_string(saved))) ++saved;
      for (int n = saved; n < saved + 50; ++n) {
        EXPECT_FALSE(read->entries.contains(prefix + "." + std::to_string(n)))
            << prefix << " key " << n << " saved while key " << saved << " is missing";
      }
    }
    EXPECT_TRUE(read->entries.contains("ide.shared"));
    // The next load tidies what the killed saves left beside the store.
    testing::ScopedEnv env;
    env.set("OSTREL_STATE_DIR", path.parent_path().string());
    ASSERT_TRUE(kv_load());
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
      EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
    }
  }
}

}  // namespace
}  // namespace vy::app
