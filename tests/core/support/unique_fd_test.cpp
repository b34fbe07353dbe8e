/*
 * Checks which descriptors are still open after a UniqueFd is moved from, assigned to, reset,
 * released or closed. The tests keep the raw number beside the owner and ask the kernel about it,
 * because an owner that has let go no longer knows the number.
 */
#include "core/support/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>

namespace vy {
namespace {

bool is_open(int fd) {
  // F_GETFD only reads flags, so the probe changes nothing; for a closed number fcntl returns -1.
  return ::fcntl(fd, F_GETFD) >= 0;
}

int open_null() {
  return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST(UniqueFd, OwnsExactlyOneDescriptor) {
  int raw = open_null();
  ASSERT_GE(raw, 0);
  {
    UniqueFd fd(raw);
    EXPECT_TRUE(fd.valid());
    EXPECT_EQ(fd.get(), raw);
    UniqueFd moved(std::move(fd));
    EXPECT_FALSE(fd.valid());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
    EXPECT_EQ(moved.get(), raw);
    EXPECT_TRUE(is_open(raw));
  }
  EXPECT_FALSE(is_open(raw));

  // open() hands out the lowest free number, so raw may be in use again from here on: its check
  // has to come before this call.
  int first = open_null();
  int second = open_null();
  UniqueFd holder(first);
  holder = UniqueFd(second);  // assigning closes the old descriptor
  EXPECT_FALSE(is_open(first));
  holder.reset();
  EXPECT_FALSE(is_open(second));
  EXPECT_FALSE(holder);

  int kept = open_null();
  UniqueFd releasing(kept);
  EXPECT_EQ(releasing.release(), kept);
  EXPECT_FALSE(releasing.valid());
  EXPECT_TRUE(is_open(kept));
  ::close(kept);
}

TEST(UniqueFd, CloseReportsItsResult) {
  UniqueFd fd(open_null());
  int raw = fd.get();
  EXPECT_EQ(fd.close(), 0);
  EXPECT_FALSE(fd.valid());
  EXPECT_FALSE(is_open(raw));
  EXPECT_EQ(fd.close(), 0);   // nothing left to close
  UniqueFd stale(1'000'000);  // never a descriptor of this process
  // The error number itself comes back, not -1 with errno set.
  EXPECT_EQ(stale.close(), EBADF);
}

}  // namespace
}  // namespace vy
