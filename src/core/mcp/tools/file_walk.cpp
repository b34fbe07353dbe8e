/*
 * Walks a folder tree with a stack of open listings, whose top is the folder being read. Each
 * entry is filtered, handed to the visitor and, if it is a real folder within the depth limit,
 * opened and pushed, so its contents come before its remaining siblings.
 */
#include "core/mcp/tools/file_walk.h"

#include <system_error>
#include <vector>

#include "core/support/writer_scratch.h"

namespace vy {

namespace fs = std::filesystem;

namespace {

WalkEntryKind kind_of(const fs::file_status& status) {
  if (fs::is_symlink(status)) return WalkEntryKind::Link;
  if (fs::is_directory(status)) return WalkEntryKind::Folder;
  if (fs::is_regular_file(status)) return WalkEntryKind::File;
  return WalkEntryKind::Other;
}

}  // namespace

void walk_tool_tree(const fs::path& start, const WalkOptions& options,
                    const std::function<bool(const fs::path&, WalkEntryKind)>& visit) {
  if (options.max_depth == 0) return;
  std::error_code error;
  // An explicit stack of open listings: any depth, no recursion.
  std::vector<fs::directory_iterator> stack;
  fs::directory_iterator first(start, error);
  if (error) return;
  stack.push_back(std::move(first));
  while (!stack.empty()) {
    fs::directory_iterator& listing = stack.back();
    if (listing == fs::directory_iterator()) {
      stack.pop_back();
      continue;
    }
    const fs::path path = listing->path();
    std::error_code status_error;
    const fs::file_status status = listing->symlink_status(status_error);
    std::error_code next_error;
    // Advanced before the visit and the push: push_back can move the stack's elements and leave
    // `listing` dangling. Path and status were copied out beforehand.
    listing.increment(next_error);
    if (next_error) listing = fs::directory_iterator();  // the rest of this listing is unreadable
    if (status_error) continue;
    // A file writer's temporary or kept file is never the workspace's.
    if (is_writer_scratch_name(path.filename().native())) continue;
    if (options.prune && options.prune(path)) continue;
    const WalkEntryKind kind = kind_of(status);
    if (!visit(path, kind)) return;
    // The stack size is the depth of this entry: with max_depth 1 the start's children are
    // reported while the stack holds one listing, and none of them is opened.
    if (kind != WalkEntryKind::Folder || stack.size() >= options.max_depth) continue;
    std::error_code open_error;
    fs::directory_iterator child(path, open_error);
    if (!open_error) stack.push_back(std::move(child));
  }
}

}  // namespace vy
