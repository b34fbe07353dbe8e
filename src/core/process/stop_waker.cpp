/*
 * Turns a stop request and a child's end into descriptors that poll can watch.
 */
#include "core/process/stop_waker.h"

#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace vy {

void StopWaker::Signal::operator()() const noexcept {
  std::uint64_t one = 1;
  (void)!::write(fd, &one, sizeof one);
}

StopWaker::StopWaker(const std::stop_token& stop) : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // If stop was already requested, the callback runs right here, so fd_ has to exist first.
  if (fd_.valid() && stop.stop_possible()) {
    callback_ = std::make_unique<std::stop_callback<Signal>>(stop, Signal{fd_.get()});
  }
}

StopWaker::~StopWaker() {
  callback_.reset();  // unregisters (and waits for a running callback) before the fd goes away
}

UniqueFd open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  // A failed call returns -1, which makes the UniqueFd invalid.
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return UniqueFd();
#endif
}

}  // namespace vy
