/*
 * Reports a misuse on stderr first, then through spdlog, and ends the process with abort.
 */
#include "ui/fatal.h"

#include <spdlog/spdlog.h>
#include <cstdio>
#include <cstdlib>

namespace vy::ui {

void fatal_misuse(std::string_view message) {
  std::fprintf(stderr, "vy::ui: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  spdlog::critical("vy::ui: {}", message);
  std::abort();
}

}  // namespace vy::ui
