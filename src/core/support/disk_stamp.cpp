#include "core/support/disk_stamp.h"

#include <cerrno>

#include "core/support/file_text.h"

namespace vy {

DiskStamp disk_stamp_of(const struct stat& info) {
  return DiskStamp{
      .device = static_cast<std::uint64_t>(info.st_dev),
      .inode = static_cast<std::uint64_t>(info.st_ino),
      .size = static_cast<std::uint64_t>(info.st_size),
      .modified_ns =
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
  };
}

Result<std::optional<DiskStamp>> read_disk_stamp(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return std::optional<DiskStamp>(disk_stamp_of(info));
  if (errno == ENOENT || errno == ENOTDIR) return std::optional<DiskStamp>();
  return fail(io_error_text(errno));
}

}  // namespace vy
