#include "core/runtime/runtime.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/runtime/task_state.h"
#include "core/support/never_destroyed.h"

namespace vy {

namespace {

std::mutex& hook_mutex() {
  static std::mutex mutex;
  return mutex;
}

JobExceptionHook& hook_slot() {
  static NeverDestroyed<JobExceptionHook> hook;
  return *hook;
}

void report_job_exception(std::string_view location, std::string_view what) {
  std::string thread = current_thread_name();
  if (thread.empty()) thread = "unknown";
  spdlog::error("panic thread={} location={} payload={}", thread, location, what);
  JobExceptionHook hook;
  {
    std::lock_guard lock(hook_mutex());
    hook = hook_slot();
  }
  if (hook) {
    try {
      hook(thread, location, what);
    } catch (...) {
      spdlog::error("job exception hook threw");
    }
  }
}

struct Job {
  std::string name;
  std::function<void(std::stop_token)> body;
  std::shared_ptr<detail::TaskState> state;
};

// Runs the job; an exception escaping it ends only this job.
void run_job(Job& job) {
  try {
    job.body(job.state->stop.get_token());
  } catch (const std::exception& e) {
    report_job_exception(job.name, e.what());
  } catch (...) {
    report_job_exception(job.name, "unknown exception");
  }
  job.body = nullptr;  // release captures before signalling the end
  job.state->mark_finished();
}

// A pool of threads that starts one whenever a job is queued while no thread is idle, so jobs that
// block (on pipes, sockets, child processes) never starve queued ones. The first `core` threads it
// starts stay; the others retire after idling for `idle_retire`. No thread is started before the
// first job: a program's start pays for no threads it does not use yet.
//
// Every thread holds the pool it works for: a job that drops the last reference to the runtime
// shuts it down from inside, its own thread is detached, and that thread still takes the pool's
// lock once its job has returned.
class Pool : public std::enable_shared_from_this<Pool> {
 public:
  static std::shared_ptr<Pool> create(std::string label, size_t core,
                                      const RuntimeOptions& options) {
    return std::make_shared<Pool>(std::move(label), core, options);
  }

  Pool(std::string label, size_t core, const RuntimeOptions& options)
      : label_(std::move(label)),
        core_(core),
        thread_name_(options.thread_name),
        idle_retire_(options.idle_retire),
        max_threads_(std::max(options.max_threads, std::max<size_t>(core, 1))) {}

  ~Pool() { shutdown(); }

  TaskHandle submit(std::string name, std::function<void(std::stop_token)> body) {
    auto state = std::make_shared<detail::TaskState>();
    std::vector<std::thread> retired;
    {
      std::lock_guard lock(mutex_);
      retired.swap(retired_);
      if (stopping_) {
        state->stop.request_stop();
        state->finished = true;
      } else {
        queue_.push_back(Job{std::move(name), std::move(body), state});
        if (queue_.size() > idle_ && threads_.size() < max_threads_) {
          try {
            start_thread_locked(/*core=*/cores_ < core_);
          } catch (const std::system_error& e) {
            // Out of threads: the job waits in the queue for a busy thread to come free.
            --idle_;
            spdlog::warn("{} pool: cannot start a thread: {}", label_, e.what());
          }
        }
      }
    }
    work_cv_.notify_one();
    join_all(retired);
    return TaskHandle(state);
  }

  void shutdown() {
    std::vector<std::thread> to_join;
    std::deque<Job> dropped;
    {
      std::lock_guard lock(mutex_);
      if (stopping_ && threads_.empty() && retired_.empty()) return;
      stopping_ = true;
      dropped.swap(queue_);
      for (auto& [id, entry] : threads_) {
        if (entry.current) entry.current->stop.request_stop();
      }
      for (auto& [id, entry] : threads_) to_join.push_back(std::move(entry.thread));
      threads_.clear();
      for (auto& t : retired_) to_join.push_back(std::move(t));
      retired_.clear();
    }
    work_cv_.notify_all();
    for (Job& job : dropped) {
      job.state->stop.request_stop();
      job.body = nullptr;
      job.state->mark_finished();
    }
    join_all(to_join);
  }

  size_t thread_count() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
  }

 private:
  struct Entry {
    std::thread thread;
    bool core = false;
    std::shared_ptr<detail::TaskState> current;
  };

  static void join_all(std::vector<std::thread>& threads) {
    for (auto& t : threads) {
      if (!t.joinable()) continue;
      // A job that shuts the runtime down from inside cannot join its own thread.
      if (t.get_id() == std::this_thread::get_id()) {
        t.detach();
      } else {
        t.join();
      }
    }
  }

  void start_thread_locked(bool core) {
    // Counted as idle from the start so a burst of submits does not start one thread per job twice.
    ++idle_;
    std::thread thread([self = shared_from_this(), core] { self->worker_loop(core); });
    auto id = thread.get_id();
    threads_[id] = Entry{std::move(thread), core, nullptr};
    if (core) ++cores_;
  }

  void worker_loop(bool core) {
    set_current_thread_name(thread_name_);
    std::unique_lock lock(mutex_);
    const auto self = std::this_thread::get_id();
    // The creating thread inserts our entry under the lock, so it exists once we hold it.
    for (;;) {
      bool has_work = false;
      if (core) {
        work_cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        has_work = !queue_.empty() && !stopping_;
      } else {
        has_work = work_cv_.wait_for(lock, idle_retire_, [&] {
          return stopping_ || !queue_.empty();
        }) && !stopping_;
      }
      if (!has_work) {
        --idle_;
        if (!stopping_) retire_locked(self);
        return;
      }
      Job job = std::move(queue_.front());
      queue_.pop_front();
      --idle_;
      auto entry = threads_.find(self);
      if (entry != threads_.end()) entry->second.current = job.state;
      lock.unlock();
      run_job(job);
      lock.lock();
      entry = threads_.find(self);
      if (entry != threads_.end()) entry->second.current = nullptr;
      ++idle_;
      if (stopping_) {
        --idle_;
        return;
      }
    }
  }

  void retire_locked(std::thread::id self) {
    auto entry = threads_.find(self);
    if (entry == threads_.end()) return;
    retired_.push_back(std::move(entry->second.thread));
    threads_.erase(entry);
    spdlog::debug("{} pool: idle thread retired ({} left)", label_, threads_.size());
  }

  const std::string label_;
  const size_t core_;
  const std::string thread_name_;
  const std::chrono::milliseconds idle_retire_;
  const size_t max_threads_;

  mutable std::mutex mutex_;
  std::condition_variable work_cv_;
  std::deque<Job> queue_;
  std::unordered_map<std::thread::id, Entry> threads_;
  std::vector<std::thread> retired_;  // ended threads waiting to be joined
  size_t idle_ = 0;
  size_t cores_ = 0;  // core threads started (they never retire)
  bool stopping_ = false;
};

size_t default_core_workers(size_t requested) {
  if (requested != 0) return requested;
  return std::max<size_t>(1, std::thread::hardware_concurrency());
}

}  // namespace

void set_job_exception_hook(JobExceptionHook hook) {
  std::lock_guard lock(hook_mutex());
  hook_slot() = std::move(hook);
}

struct Runtime::Impl {
  explicit Impl(const RuntimeOptions& options)
      : workers(Pool::create("worker", default_core_workers(options.core_workers), options)),
        blocking(Pool::create("blocking", 0, options)) {}
  std::shared_ptr<Pool> workers;
  std::shared_ptr<Pool> blocking;
};

Runtime::Runtime(size_t core_workers) : Runtime(RuntimeOptions{.core_workers = core_workers}) {}

Runtime::Runtime(RuntimeOptions options) : impl_(std::make_unique<Impl>(options)) {}

Runtime::~Runtime() {
  shutdown();
}

TaskHandle Runtime::spawn(std::string name, std::function<void(std::stop_token)> job) {
  return impl_->workers->submit(std::move(name), std::move(job));
}

TaskHandle Runtime::spawn_blocking(std::function<void(std::stop_token)> job) {
  return impl_->blocking->submit("blocking", std::move(job));
}

void Runtime::shutdown() {
  impl_->workers->shutdown();
  impl_->blocking->shutdown();
}

size_t Runtime::worker_count() const {
  return impl_->workers->thread_count();
}

size_t Runtime::blocking_thread_count() const {
  return impl_->blocking->thread_count();
}

}  // namespace vy
