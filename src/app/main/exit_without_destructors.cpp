/*
 * Registers an exit handler that records the status, flushes the logs and stdio, and ends the
 * process from inside exit().
 */
#include "app/main/exit_without_destructors.h"

#include <stdlib.h>

#include <spdlog/spdlog.h>

#include <cstdio>
#include <string>

#include "app/main/crash_log.h"

namespace vy::app {
namespace {

void end_now(int status, void*) {
  append_crash_log("exit with status " + std::to_string(status) + " before a clean shutdown");
  try {
    if (auto logger = spdlog::default_logger()) logger->flush();
  } catch (...) {
    // Ending goes on without the flush.
  }
  // Flushed here because _Exit leaves stdio buffers unwritten.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

void end_exit_without_destructors() {
  ::on_exit(end_now, nullptr);
}

}  // namespace vy::app
