#pragma once
// The existence test import resolvers ask: whether a workspace key ("/" separators, below the root)
// names a file of the workspace. The indexer answers from the files it walked, so resolution costs
// no file-system call and agrees with the graph's file set; other callers test the disk.

#include <string_view>

namespace vy {

class FileProbe {
 public:
  virtual ~FileProbe() = default;
  virtual bool is_file(std::string_view key) const = 0;
};

}  // namespace vy
