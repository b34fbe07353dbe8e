/*
 * Keeps each waiting path in a map by path and in a set ordered by due time; the two must change
 * together.
 */
#include "core/indexer/pending_paths.h"

#include <algorithm>

namespace vy {

void PendingPaths::add(const std::filesystem::path& path, FileChangeKind kind,
                       Clock::time_point now) {
  std::string key = path.native();
  auto [it, fresh] = waiting_.try_emplace(key, Waiting{kind, now, now, next_order_});
  Waiting& waiting = it->second;
  if (fresh) {
    ++next_order_;
  } else {
    // The set entry is found by its old due time, so it goes before `due` is overwritten.
    by_due_.erase({waiting.due, key});
    waiting.kind = kind;
  }
  // With a pause of 50 ms and a longest wait of 200, an event 180 ms after the first gives 200,
  // not 230.
  waiting.due = std::min(now + pause_, waiting.first + longest_wait_);
  by_due_.emplace(waiting.due, std::move(key));
}

void PendingPaths::clear() {
  waiting_.clear();
  by_due_.clear();
}

std::vector<PendingPaths::Due> PendingPaths::take_due(Clock::time_point now, bool all) {
  std::vector<std::pair<uint64_t, Due>> taken;
  while (!by_due_.empty() && (all || by_due_.begin()->first <= now)) {
    auto node = by_due_.extract(by_due_.begin());
    auto it = waiting_.find(node.value().second);
    taken.push_back({it->second.order, Due{std::move(node.value().second), it->second.kind}});
    waiting_.erase(it);
  }
  std::sort(taken.begin(), taken.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Due> due;
  due.reserve(taken.size());
  for (auto& [order, path] : taken) due.push_back(std::move(path));
  return due;
}

}  // namespace vy
