#pragma once
// The walk of the file tools: depth first from a folder, each folder reported before its contents,
// entries in the order the file system lists them, symbolic links reported but never entered,
// unreadable entries and folders skipped without a trace.

#include <cstdint>
#include <filesystem>
#include <functional>

namespace vy {

enum class WalkEntryKind { Folder, Link, File, Other };

struct WalkOptions {
  // Levels below the start: its children are at depth 1. 0 reports nothing.
  std::uint64_t max_depth = UINT64_MAX;
  // True drops the entry, and for a folder everything below it.
  std::function<bool(const std::filesystem::path&)> prune;
};

// `visit` returns false to end the walk.
void walk_tool_tree(
    const std::filesystem::path& start, const WalkOptions& options,
    const std::function<bool(const std::filesystem::path& path, WalkEntryKind kind)>& visit);

}  // namespace vy
