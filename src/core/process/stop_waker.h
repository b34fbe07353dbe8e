#pragma once
// Waiting on a child inside poll: an eventfd that a stop request makes readable, so poll wakes at
// once instead of polling the token, and a pidfd that becomes readable when the child ends.

#include <sys/types.h>

#include <memory>
#include <stop_token>

#include "core/support/unique_fd.h"

namespace vy {

class StopWaker {
 public:
  explicit StopWaker(const std::stop_token& stop);
  ~StopWaker();
  StopWaker(const StopWaker&) = delete;
  StopWaker& operator=(const StopWaker&) = delete;
  // -1 when no eventfd could be made (callers then poll with a short timeout).
  int fd() const { return fd_.get(); }

 private:
  struct Signal {
    int fd;
    void operator()() const noexcept;
  };
  UniqueFd fd_;
  std::unique_ptr<std::stop_callback<Signal>> callback_;
};

// A pidfd for the child (invalid where the kernel has none).
UniqueFd open_pidfd(pid_t pid);

}  // namespace vy
