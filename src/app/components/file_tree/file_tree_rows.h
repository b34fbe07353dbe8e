#pragma once
// The explorer's rows read straight from the workspace folder: the root's entries and, below each
// folder the user expanded, its entries, in display order (folders first, then files, each by
// byte-wise name). There is no cached tree of the whole folder; a rebuild lists the root and every
// expanded folder once.

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/support/visible_name.h"

namespace vy::app {

struct FileTreeRow {
  std::string name;  // the entry's name as drawn (visible_name: no two names read the same)
  // Relative to the root, names joined by "/" ("\" stays part of a name); where a name has a fault
  // (below), the drawn names.
  std::string path;
  std::uint64_t depth = 0;
  bool is_dir = false;  // links followed; false when the entry cannot be stat'ed
  bool expanded = false;
  // Why no path the program opens names the entry: its own name's fault, else its folder's.
  NameFault fault = NameFault::None;
  friend bool operator==(const FileTreeRow&, const FileTreeRow&) = default;
};

// Appends the rows of `folder` (whose relative path is `relative`, "" for the root) and of its
// expanded sub-folders. An unreadable folder adds nothing; an unreadable entry is left out.
// Entries the workspace walks skip (is_ignored_name: ".git", "node_modules", "build", …, the IDE's
// own folders and writers' temporary files), and everything below them, are not shown. Only names
// below the root are tested, so a workspace inside a folder named "build" lists everything.
// `fault` is the folder's own (its rows inherit it).
void build_file_tree(const std::filesystem::path& folder, const std::string& relative,
                     std::uint64_t depth, const std::unordered_set<std::string>& expanded_dirs,
                     std::vector<FileTreeRow>& rows, NameFault fault = NameFault::None);

}  // namespace vy::app
