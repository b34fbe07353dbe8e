#include "core/runtime/write_turn_sets.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

namespace vy {

namespace {

// Held while a writer takes several turns: the step no other writer's turns come between.
std::mutex& taking() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::string write_turn_key(const std::filesystem::path& file) {
  // Every name of one file is one key: links on the way are followed, and a file with hard links
  // (which every writer writes in place, so it stays the same file) is known by its device and
  // inode, which its names share. A file of one name is known by its path, which a writer that
  // renames a new file over it keeps.
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(file, error);
  if (error) resolved = file;
  struct stat info {};
  if (::stat(resolved.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1) {
    return fmt::format("file {}:{}", static_cast<std::uint64_t>(info.st_dev),
                       static_cast<std::uint64_t>(info.st_ino));
  }
  return resolved.lexically_normal().string();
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
