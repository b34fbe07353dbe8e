#pragma once
// A shared handle to a job started on the Runtime. Aborting is cooperative: it requests stop on the
// job's stop token, and every wait inside the job observes it.

#include <memory>
#include <stop_token>

namespace vy {

namespace detail {
struct TaskState;
}

class TaskHandle {
 public:
  // A default-constructed handle refers to no job and counts as finished.
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<detail::TaskState> state) : state_(std::move(state)) {}

  // Requests stop on the job's token; the job ends when it next observes it.
  void abort();
  // Waits until the job has returned (or was dropped at shutdown without running).
  void join();
  bool is_finished() const;
  // Whether abort() was called (or the runtime is shutting down).
  bool is_aborted() const;

 private:
  std::shared_ptr<detail::TaskState> state_;
};

}  // namespace vy
