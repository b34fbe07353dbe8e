#pragma once
// One file change of a change set, as the staging layer writes it and the architecture check
// reads it.

#include <string>

namespace vy {

struct StagedChange {
  std::string path;      // workspace-relative
  std::string contents;  // the file's new text
  bool delete_file = false;

  friend bool operator==(const StagedChange&, const StagedChange&) = default;
};

}  // namespace vy
