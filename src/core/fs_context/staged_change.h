#pragma once
// One file change of a change set: what the staging transaction writes or removes, what a Files
// snapshot's rollback writes back, and what the architecture check lays over the workspace.

#include <string>

namespace vy {

struct StagedChange {
  std::string path;      // workspace-relative; "/" and "\" both separate names
  std::string contents;  // the file's new bytes, written as they are
  bool delete_file = false;

  friend bool operator==(const StagedChange&, const StagedChange&) = default;
};

}  // namespace vy
