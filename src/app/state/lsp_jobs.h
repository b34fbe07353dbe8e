#pragma once
// A job whose result another job waits for: the result travels through a one-shot slot, and a job
// that ends without one (it threw, was aborted or never ran) is reported as a failed join.

#include <memory>
#include <stop_token>
#include <string>
#include <utility>

#include "core/runtime/oneshot.h"
#include "core/runtime/runtime.h"
#include "core/support/result.h"

namespace vy::app {

template <typename T>
struct LspJob {
  TaskHandle task;
  std::shared_ptr<OneShotReceiver<Result<T>>> result;
};

template <typename T, typename Body>
LspJob<T> spawn_lsp_job(Runtime& runtime, std::string name, Body body) {
  auto [tx, rx] = oneshot<Result<T>>();
  auto sender = std::make_shared<OneShotSender<Result<T>>>(std::move(tx));
  TaskHandle task = runtime.spawn(std::move(name), [sender, body](std::stop_token stop) mutable {
    // Held here, so unwinding drops it and the waiting side sees the job end without a result.
    OneShotSender<Result<T>> slot = std::move(*sender);
    slot.send(body(stop));
  });
  return LspJob<T>{std::move(task), std::make_shared<OneShotReceiver<Result<T>>>(std::move(rx))};
}

// The job's result; the join error when it ended without one.
template <typename T>
Result<Result<T>> join_lsp_job(const LspJob<T>& job, std::stop_token stop = {}) {
  auto got = job.result->recv(stop);
  if (got) return std::move(*got);
  return fail(job.task.is_aborted() ? "task was cancelled" : "task ended without a result");
}

}  // namespace vy::app
