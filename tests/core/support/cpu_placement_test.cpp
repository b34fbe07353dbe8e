#include "core/support/cpu_placement.h"

#include <sched.h>

#include <gtest/gtest.h>

#include <thread>

namespace vy {
namespace {

// Each case runs on a thread of its own: the narrowed processors stay with that thread.
template <typename Run>
void on_own_thread(Run run) {
  std::thread(run).join();
}

int allowed_count() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  return CPU_COUNT(&allowed);
}

TEST(CpuPlacement, AThreadMovedOffAProcessorNeverRunsOnItAgain) {
  on_own_thread([] {
    const int cpu = current_cpu();
    ASSERT_GE(cpu, 0);
    if (allowed_count() < 2) {
      EXPECT_FALSE(keep_current_thread_off_cpu(cpu)) << "its only processor is kept";
      return;
    }
    EXPECT_TRUE(keep_current_thread_off_cpu(cpu));
    for (int i = 0; i < 100; ++i) {
      EXPECT_NE(current_cpu(), cpu);
      std::this_thread::yield();
    }
    // Already off it, and a thread started from here inherits the narrowing.
    EXPECT_FALSE(keep_current_thread_off_cpu(cpu));
    std::thread([cpu] { EXPECT_NE(current_cpu(), cpu); }).join();
  });
}

TEST(CpuPlacement, NoProcessorNamedLeavesTheThreadWhereItMayRun) {
  on_own_thread([] {
    const int before = allowed_count();
    EXPECT_FALSE(keep_current_thread_off_cpu(-1));
    EXPECT_FALSE(keep_current_thread_off_cpu(CPU_SETSIZE));
    EXPECT_EQ(allowed_count(), before);
  });
}

}  // namespace
}  // namespace vy
