#include "core/runtime/write_turn_sets.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vy {
namespace {

// A writer of several files waits for the earlier turns of each of them and holds up the later
// ones of each; the turns of a writer that writes the files one after another end one by one.
TEST(WriteTurnSets, TurnsOfSeveralFilesKeepTheOrderOfEach) {
  WriteTurns turns;
  std::optional<WriteTurns::Turn> before_b = turns.take("/w/b.txt");
  std::vector<WriteTurns::Turn> each = take_write_turns(turns, {"/w/c.txt", "/w/b.txt"});

  std::mutex mutex;
  std::vector<std::string> order;
  auto note = [&](std::string what) {
    const std::lock_guard lock(mutex);
    order.push_back(std::move(what));
  };
  {
    std::jthread together([&] {
      // Given twice, taken once: the writer never waits for itself.
      const auto held = wait_for_write_turns(turns, {"/w/b.txt", "/w/a.txt", "/w/b.txt"});
      note("together");
    });
    std::jthread one_by_one([&, each = std::move(each)]() mutable {
      for (std::size_t i = 0; i < each.size(); ++i) {
        each[i].wait();
        note(i == 0 ? "c" : "b");
        each[i] = {};
      }
    });
    // c.txt's turn is the first; b.txt's ones wait for the turn taken before them.
    while (true) {
      {
        const std::lock_guard lock(mutex);
        if (!order.empty()) break;
      }
      std::this_thread::yield();
    }
    note("released b");
    before_b.reset();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"c", "released b", "b", "together"}));
}

// Two writers that take the same files in opposite orders, many times at once, all end.
TEST(WriteTurnSets, WritersOfTheSameFilesInOppositeOrdersNeverWaitForEachOtherBoth) {
  WriteTurns turns;
  int written = 0;
  std::mutex mutex;
  {
    std::vector<std::jthread> writers;
    for (int i = 0; i < 8; ++i) {
      writers.emplace_back([&, i] {
        for (int round = 0; round < 200; ++round) {
          const auto held =
              wait_for_write_turns(turns, i % 2 == 0 ? std::vector<std::string>{"/a", "/b"}
                                                     : std::vector<std::string>{"/b", "/a"});
          const std::lock_guard lock(mutex);
          ++written;
        }
      });
    }
  }
  EXPECT_EQ(written, 8 * 200);
}

TEST(WriteTurnSets, OneKeyForOneFile) {
  EXPECT_EQ(write_turn_key("/w/./src//a.txt"), "/w/src/a.txt");
  EXPECT_EQ(workspace_write_key("/w", "src\\a.txt"), "/w/src/a.txt");
  EXPECT_EQ(workspace_write_key("/w/", "./src/a.txt"), write_turn_key("/w/src/a.txt"));
}

// Every name of one file takes its turns: a symbolic link to it, a linked folder on the way, a
// hard link; another file does not.
TEST(WriteTurnSets, EveryNameOfAFileHasItsKey) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "vy-turn-keys-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = fs::canonical(pattern);
  fs::create_directory(root / "real");
  std::ofstream(root / "real/a.txt") << "a";
  std::ofstream(root / "real/b.txt") << "b";
  fs::create_symlink("real/a.txt", root / "link.txt");
  fs::create_directory_symlink("real", root / "linked");
  const std::string one_name = write_turn_key(root / "real/a.txt");
  EXPECT_EQ(write_turn_key(root / "link.txt"), one_name);
  EXPECT_EQ(write_turn_key(root / "linked/a.txt"), one_name);
  EXPECT_EQ(workspace_write_key(root, "linked\\a.txt"), one_name);
  EXPECT_NE(write_turn_key(root / "real/b.txt"), one_name);
  // A file about to be made is known by its path through the links.
  EXPECT_EQ(write_turn_key(root / "linked/new.txt"), (root / "real/new.txt").string());

  fs::create_hard_link(root / "real/a.txt", root / "second.txt");
  const std::string two_names = write_turn_key(root / "second.txt");
  EXPECT_EQ(write_turn_key(root / "real/a.txt"), two_names);
  EXPECT_EQ(write_turn_key(root / "link.txt"), two_names);
  EXPECT_NE(write_turn_key(root / "real/b.txt"), two_names);
  fs::remove_all(root);
}

}  // namespace
}  // namespace vy
