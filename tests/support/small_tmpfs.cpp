/*
 * Mounts a tmpfs of limited size on a folder it creates when needed; a failed mount just leaves
 * mounted_ false, and the lazy unmount works even with files still open.
 */
#include "support/small_tmpfs.h"

#include <sys/mount.h>

#include <string>
#include <system_error>

namespace vy::test {

SmallTmpfs::SmallTmpfs(std::filesystem::path folder, std::size_t bytes)
    : folder_(std::move(folder)) {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallTmpfs::~SmallTmpfs() {
  if (mounted_) (void)::umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace vy::test
