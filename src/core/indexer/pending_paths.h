#pragma once
// The paths the watch loop has heard of and not yet handled, each waiting for the writes to it to
// end: a path is due once a whole pause has passed without an event for it, so that a burst of
// writes (an append to a file held open, a copy written in pieces) costs one re-parse after its
// last write. A path written without such a pause is due anyway once it has waited the longest
// wait, and again after its last write.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vy {

enum class FileChangeKind : uint8_t;

class PendingPaths {
 public:
  using Clock = std::chrono::steady_clock;

  struct Due {
    std::filesystem::path path;
    FileChangeKind kind;  // of the path's last event
  };

  PendingPaths(std::chrono::milliseconds pause, std::chrono::milliseconds longest_wait)
      : pause_(pause), longest_wait_(longest_wait) {}

  void add(const std::filesystem::path& path, FileChangeKind kind, Clock::time_point now);
  bool empty() const { return waiting_.empty(); }
  void clear();
  // When the next path comes due; only while not empty.
  Clock::time_point next_due() const { return by_due_.begin()->first; }
  // The paths due at `now` (with `all`, every path), in the order they were first heard of.
  std::vector<Due> take_due(Clock::time_point now, bool all = false);

 private:
  struct Waiting {
    FileChangeKind kind;
    Clock::time_point first;
    Clock::time_point due;
    uint64_t order = 0;  // when it was first heard of, among the others
  };

  std::chrono::milliseconds pause_;
  std::chrono::milliseconds longest_wait_;
  std::unordered_map<std::string, Waiting> waiting_;
  std::set<std::pair<Clock::time_point, std::string>> by_due_;
  uint64_t next_order_ = 0;
};

}  // namespace vy
