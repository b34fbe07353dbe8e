/*
 * Walks the workspace once to collect the folders that hold scratch files, then sweeps those
 * folders and adds up the results. Sweeping starts after the walk has ended, so no listing changes
 * while it is being read.
 */
#include "core/fs_context/scratch_sweep.h"

#include <set>

#include "core/fs_context/path_filters.h"
#include "core/fs_context/workspace_walk.h"
#include "core/support/writer_scratch.h"

namespace vy {

namespace fs = std::filesystem;

SweepScope workspace_sweep_scope(const fs::path& root) {
  return {root, root / kJournalFolder / "recovered"};
}

SweptScratch sweep_workspace_scratch(const fs::path& root) {
  const SweepScope scope = workspace_sweep_scope(root);
  std::set<fs::path> folders;
  // A path no longer than the root is the root itself, which is walked even when it is named
  // "build".
  const std::size_t root_length = root.native().size();
  walk_workspace_files(
      root,
      [&](const fs::path& path, bool is_directory) {
        // Only folders: the scratch files themselves are what the walk is for.
        return is_directory && path.native().size() > root_length &&
               is_ignored_name(path.filename().native());
      },
      [&](const fs::path& path) {
        if (is_writer_scratch_name(path.filename().native())) folders.insert(path.parent_path());
      });
  SweptScratch swept;
  for (const fs::path& folder : folders) add_swept(swept, sweep_writer_scratch(folder, scope));
  // The walk prunes .ostrel as an ignored name, so this folder needs its own sweep.
  add_swept(swept, sweep_kept_bytes_folder(scope));
  return swept;
}

}  // namespace vy
