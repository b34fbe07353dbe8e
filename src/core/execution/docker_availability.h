#pragma once
// The once-per-context answer to "is Docker usable": filled by the first caller that needs it, read
// by every later one. Concurrent callers during the first probe wait for that probe instead of
// starting their own; a probe given up because its caller was cancelled leaves the cell empty, and
// the next caller probes again.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

namespace vy {

class DockerAvailability {
 public:
  // A probe answers available / unavailable, or nullopt when it was given up.
  using Probe = std::function<std::optional<bool>()>;

  // The stored answer; else runs `probe` (only one caller at a time) and stores what it answers.
  // nullopt when `stop` is requested while waiting, or when the probe was given up.
  std::optional<bool> get_or_probe(const Probe& probe, std::stop_token stop);
  // The stored answer without probing.
  std::optional<bool> peek() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::optional<bool> value_;
  bool probing_ = false;
};

}  // namespace vy
