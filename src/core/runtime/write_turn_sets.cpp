#include "core/runtime/write_turn_sets.h"

#include <algorithm>
#include <mutex>

namespace vy {

namespace {

// Held while a writer takes several turns: the step no other writer's turns come between.
std::mutex& taking() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::string write_turn_key(const std::filesystem::path& file) {
  return file.lexically_normal().string();
}

std::string workspace_write_key(const std::filesystem::path& root, std::string_view relative) {
  std::string slashed(relative);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  return write_turn_key(root / slashed);
}

std::vector<WriteTurns::Turn> take_write_turns(WriteTurns& turns,
                                               const std::vector<std::string>& keys) {
  std::vector<WriteTurns::Turn> taken;
  taken.reserve(keys.size());
  const std::lock_guard lock(taking());
  for (const std::string& key : keys) taken.push_back(turns.take(key));
  return taken;
}

std::vector<WriteTurns::Turn> wait_for_write_turns(WriteTurns& turns,
                                                   std::vector<std::string> keys) {
  // Two turns of one key would leave the second waiting for the first, held by the same writer.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<WriteTurns::Turn> taken = take_write_turns(turns, keys);
  for (const WriteTurns::Turn& turn : taken) turn.wait();
  return taken;
}

std::vector<WriteTurns::Turn> wait_for_workspace_turns(WriteTurns* turns,
                                                       const std::filesystem::path& root,
                                                       std::vector<std::string> relative) {
  if (turns == nullptr) return {};
  for (std::string& path : relative) path = workspace_write_key(root, path);
  return wait_for_write_turns(*turns, std::move(relative));
}

}  // namespace vy
