#pragma once
// SmallTmpfs: a memory file system of a few pages mounted on an empty folder for one test, to
// fill it up for real; unmounted when the object goes away. Mounting needs privileges (root):
// mounted() tells whether it worked, so a test can skip or fall back.

#include <cstddef>
#include <filesystem>

namespace vy::test {

class SmallTmpfs {
 public:
  SmallTmpfs(std::filesystem::path folder, std::size_t bytes);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};

}  // namespace vy::test
