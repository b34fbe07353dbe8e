// When a stamp may hide a change: its file's modification time within the file system's time step
// of the moment the stamp was taken.

#include "core/support/disk_stamp.h"

#include <gtest/gtest.h>

#include <vector>

namespace vy {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kMillisecond = 1'000'000;

TEST(DiskStamp, MayHideAChangeWithinTheTimeStep) {
  struct Case {
    const char* name;
    std::int64_t modified_ns;
    std::int64_t taken_ns;
    bool may_hide;
  };
  // A whole number of seconds, so t has no sub-second part while t + 123 does; the rows use the
  // two as coarse and fine file times.
  const std::int64_t t = 1'700'000'000 * kSecond;
  // How long a stamp stays doubtful depends on that part: taken 1.5 s after t it may still hide a
  // change, taken 1 s after t + 123 it may not. A taken_ns of 0 means the moment is unknown, which
  // must answer true.
  const std::vector<Case> cases = {
      {"whole seconds, taken in the same second", t, t + 400 * kMillisecond, true},
      {"whole seconds, taken in the next second", t, t + 1500 * kMillisecond, true},
      {"whole seconds, taken two seconds later", t, t + 2 * kSecond + 1, false},
      {"fine times, taken at once", t + 123, t + 123 + 2 * kMillisecond, true},
      {"fine times, taken a second later", t + 123, t + 123 + kSecond, false},
      {"a modification time ahead of the clock", t + 5 * kSecond + 7, t + 7, true},
      {"no moment known", t + 7, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DiskStamp stamp{
        .device = 1, .inode = 2, .size = 3, .modified_ns = c.modified_ns, .taken_ns = c.taken_ns};
    EXPECT_EQ(may_hide_a_change(stamp), c.may_hide);
  }
}

TEST(DiskStamp, TheMomentTakenIsNotWhatTheFileLooksLike) {
  const DiskStamp a{.device = 1, .inode = 2, .size = 3, .modified_ns = 4, .taken_ns = 5};
  DiskStamp b = a;
  // Equality leaves out taken_ns, so stamps of an unchanged file match even when taken at
  // different moments.
  b.taken_ns = 6;
  EXPECT_EQ(a, b);
  b.modified_ns = 5;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace vy
