#pragma once
// A request job that reports its own outcome: the request runs, then the report with its result,
// in one job, so the answer reaches the state without a second job having to wake for it. A
// request that throws is reported as a failed join ("task ended without a result") and the
// exception then goes on to the runtime, which logs it.

#include <exception>
#include <stop_token>
#include <string>
#include <utility>

#include "core/runtime/runtime.h"
#include "core/support/result.h"

namespace vy::app {

// What a report is given: the request's result, or the join error when it ended without one.
template <typename T>
using Joined = Result<Result<T>>;

template <typename T, typename Request, typename Report>
TaskHandle spawn_reported_lsp_job(Runtime& runtime, std::string name, Request request,
                                  Report report) {
  return runtime.spawn(std::move(name), [request = std::move(request),
                                         report = std::move(report)](std::stop_token stop) mutable {
    Joined<T> joined = fail("task ended without a result");
    try {
      joined = Joined<T>(std::in_place, request(stop));
    } catch (...) {
      report(joined);
      throw;
    }
    report(joined);
  });
}

}  // namespace vy::app
