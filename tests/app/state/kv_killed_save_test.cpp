// A save killed at any moment must leave a store file that reads back with either the old or the
// new entries: the store is rewritten through a temporary file that is renamed over the old one.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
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

}  // namespace
}  // namespace vy::app
