/*
 * Checks how repeated file events are held back until a path has been quiet for a while, and in
 * which order the paths are then handed out. The tests pass made-up times to add and take_due, so
 * nothing sleeps and each due time can be checked to the millisecond. The two constructor
 * arguments are the pause after the last event and the longest wait after the first.
 */
#include "core/indexer/pending_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/indexer/watch.h"

namespace vy {
namespace {

using std::chrono::milliseconds;
using Clock = PendingPaths::Clock;

std::vector<std::string> paths_of(const std::vector<PendingPaths::Due>& due) {
  std::vector<std::string> out;
  for (const PendingPaths::Due& d : due) out.push_back(d.path.string());
  return out;
}

// Times are given, not waited for: t(n) is n ms after a fixed start.
const Clock::time_point kStart{};
Clock::time_point t(int ms) {
  return kStart + milliseconds(ms);
}

TEST(PendingPaths, ABurstOfWritesIsDueOnceAPauseAfterItsLastWrite) {
  PendingPaths pending(milliseconds(25), milliseconds(1000));
  pending.add("/w/a.py", FileChangeKind::Created, t(0));
  for (int ms = 10; ms <= 100; ms += 10) pending.add("/w/a.py", FileChangeKind::Modified, t(ms));
  // The last write is at 100 and the pause is 25, which gives 125, well before the longest wait
  // ends at 1000. The due time itself counts as due: 124 yields nothing, 125 yields the path.
  EXPECT_EQ(pending.next_due(), t(125));
  EXPECT_TRUE(pending.take_due(t(124)).empty());
  std::vector<PendingPaths::Due> due = pending.take_due(t(125));
  ASSERT_EQ(paths_of(due), std::vector<std::string>{"/w/a.py"});
  EXPECT_EQ(due[0].kind, FileChangeKind::Modified);  // the last event's
  EXPECT_TRUE(pending.empty());
}

TEST(PendingPaths, EachPathWaitsForItsOwnPauseAndComesInTheOrderFirstHeard) {
  PendingPaths pending(milliseconds(25), milliseconds(1000));
  pending.add("/w/b", FileChangeKind::Modified, t(0));
  pending.add("/w/a", FileChangeKind::Created, t(5));
  pending.add("/w/c", FileChangeKind::Modified, t(10));
  pending.add("/w/b", FileChangeKind::Removed, t(20));  // b is written on: due later than a and c
  // With a pause of 25, a is due at 30, c at 35 and b, heard again at 20, at 45.
  EXPECT_EQ(pending.next_due(), t(30));
  EXPECT_EQ(paths_of(pending.take_due(t(35))), (std::vector<std::string>{"/w/a", "/w/c"}));
  EXPECT_EQ(pending.next_due(), t(45));
  pending.add("/w/d", FileChangeKind::Modified, t(40));
  std::vector<PendingPaths::Due> due = pending.take_due(t(70));
  // Due at 45 and 65, so both are ready at 70; b comes first because it was heard first.
  EXPECT_EQ(paths_of(due), (std::vector<std::string>{"/w/b", "/w/d"}));
  EXPECT_EQ(due[0].kind, FileChangeKind::Removed);
}

TEST(PendingPaths, APathWrittenWithoutAPauseIsDueAtTheLongestWaitAndAgainAfterItsLastWrite) {
  PendingPaths pending(milliseconds(25), milliseconds(100));
  int ms = 0;
  for (; ms < 100; ms += 10) pending.add("/w/log.py", FileChangeKind::Modified, t(ms));
  // The last write is at 90, so the pause alone would give 115; the longest wait, counted from the
  // first write at 0, cuts it to 100.
  EXPECT_EQ(pending.next_due(), t(100));
  EXPECT_EQ(paths_of(pending.take_due(t(100))), std::vector<std::string>{"/w/log.py"});
  pending.add("/w/log.py", FileChangeKind::Modified, t(ms));
  // Here ms is 100. Taking the path ended its first wait, so this write starts a new one and is
  // due at 125.
  EXPECT_EQ(pending.next_due(), t(ms + 25));
}

TEST(PendingPaths, AllTakesWhatIsNotDueYetAndClearForgetsEverything) {
  PendingPaths pending(milliseconds(25), milliseconds(1000));
  pending.add("/w/a", FileChangeKind::Modified, t(0));
  pending.add("/w/b", FileChangeKind::Modified, t(1));
  // At 2 neither path is due, the earliest being 25; the flag takes them anyway, still in the
  // order heard.
  EXPECT_EQ(paths_of(pending.take_due(t(2), true)), (std::vector<std::string>{"/w/a", "/w/b"}));
  pending.add("/w/c", FileChangeKind::Modified, t(3));
  pending.clear();
  EXPECT_TRUE(pending.empty());
  EXPECT_TRUE(pending.take_due(t(5000), true).empty());
}

}  // namespace
}  // namespace vy
