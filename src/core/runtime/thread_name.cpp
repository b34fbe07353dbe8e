#include <pthread.h>

#include <array>
#include <string>
#include <string_view>

#include "core/runtime/runtime.h"

namespace vy {

void set_current_thread_name(std::string_view name) {
  // The kernel keeps 15 bytes plus the terminator; longer names make pthread_setname_np fail.
  std::string truncated(name.substr(0, 15));
  pthread_setname_np(pthread_self(), truncated.c_str());
}

std::string current_thread_name() {
  std::array<char, 16> buffer{};
  if (pthread_getname_np(pthread_self(), buffer.data(), buffer.size()) != 0) return "unknown";
  return std::string(buffer.data());
}

}  // namespace vy
