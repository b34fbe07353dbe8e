#pragma once
// The task runtime: named jobs on a worker pool that grows whenever every worker is busy (jobs
// block on I/O and child processes), plus a blocking pool for CPU work. Idle extra workers retire.
// Destroying the runtime requests stop on every job and joins all workers.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/runtime/task.h"

namespace vy {

// Called when an exception escapes a job, after the panic line is logged; `location` is the job's
// name. Process-wide; replaces any earlier hook. Pass an empty function to remove it.
using JobExceptionHook = std::function<void(std::string_view thread_name, std::string_view location,
                                            std::string_view what)>;
void set_job_exception_hook(JobExceptionHook hook);

struct RuntimeOptions {
  size_t core_workers = 0;  // 0 = hardware concurrency (at least 1)
  // Every thread the runtime starts carries this name (pthread names keep 15 characters).
  std::string thread_name = "vy-ide-worker";
  // Extra workers (beyond the core ones) and blocking threads retire after being idle this long.
  std::chrono::milliseconds idle_retire{10'000};
  // Upper bound per pool; past it, jobs queue until a thread is free.
  size_t max_threads = 512;
};

class Runtime {
 public:
  // core_workers = 0 means the hardware concurrency (at least 1).
  explicit Runtime(size_t core_workers = 0);
  explicit Runtime(RuntimeOptions options);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs job on a worker; name is the job's location in panic lines and logs.
  TaskHandle spawn(std::string name, std::function<void(std::stop_token)> job);
  // Runs job on the blocking pool (CPU-bound or long blocking work).
  TaskHandle spawn_blocking(std::function<void(std::stop_token)> job);

  // Requests stop on every job, drops jobs not yet started and joins all threads. Idempotent; the
  // destructor calls it. Spawning afterwards gives a finished handle without running the job.
  void shutdown();

  // Current number of worker threads (core plus grown) and blocking threads, for tests and
  // diagnostics.
  size_t worker_count() const;
  size_t blocking_thread_count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Names the calling thread (truncated to the 15 characters the kernel keeps).
void set_current_thread_name(std::string_view name);
// The calling thread's name as set by set_current_thread_name (or the kernel's name).
std::string current_thread_name();

}  // namespace vy
