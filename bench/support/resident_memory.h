#pragma once
// The process's resident memory as /proc/self/status tells it, for benchmarks that report how far
// a piece of work made it grow.

#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>

namespace vy::bench {

// A resident-set figure of /proc/self/status ("VmRSS:", "VmHWM:") in bytes.
inline std::size_t resident_bytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0)
      return static_cast<std::size_t>(std::stoull(line.substr(std::strlen(field)))) * 1024;
  }
  return 0;
}

// Resets the peak (VmHWM) to the resident set now: writing 5 to clear_refs does.
inline bool reset_resident_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// How far the peak rose above `before` since the last reset, in MB.
inline double peak_growth_mb(std::size_t before) {
  const std::size_t peak = resident_bytes("VmHWM:");
  return static_cast<double>(peak > before ? peak - before : 0) / (1024.0 * 1024.0);
}

}  // namespace vy::bench
