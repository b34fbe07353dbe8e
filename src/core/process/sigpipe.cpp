/*
 * Sets SIGPIPE to ignored for the whole process, once, however many threads ask for it.
 */
#include <csignal>
#include <mutex>

#include "core/process/process.h"

namespace vy {

void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
  });
}

}  // namespace vy
