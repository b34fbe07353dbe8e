/*
 * Reads and narrows the calling thread's affinity mask through the Linux scheduler calls.
 */
#include "core/support/cpu_placement.h"

#include <sched.h>

namespace vy {

int current_cpu() noexcept {
  return ::sched_getcpu();
}

bool keep_current_thread_off_cpu(int cpu) noexcept {
  if (cpu < 0 || cpu >= CPU_SETSIZE) return false;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  // If the mask held only `cpu`, clearing it would leave no processor to run on.
  if (!CPU_ISSET(cpu, &allowed) || CPU_COUNT(&allowed) < 2) return false;
  CPU_CLR(cpu, &allowed);
  return ::sched_setaffinity(0, sizeof allowed, &allowed) == 0;
}

}  // namespace vy
