#include "core/support/disk_stamp.h"

#include <time.h>

#include <cerrno>

#include "core/support/file_text.h"

namespace vy {

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
// FAT keeps modification times in steps of two seconds.
constexpr std::int64_t kCoarseStep = 2 * kSecond;
// A file system with finer times stamps writes with the kernel's coarse clock, which advances
// once per tick (at most 10 ms).
constexpr std::int64_t kFineStep = 20'000'000;

std::int64_t wall_now_ns() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kSecond + now.tv_nsec;
}

}  // namespace

DiskStamp disk_stamp_of(const struct stat& info) {
  return DiskStamp{
      .device = static_cast<std::uint64_t>(info.st_dev),
      .inode = static_cast<std::uint64_t>(info.st_ino),
      .size = static_cast<std::uint64_t>(info.st_size),
      .modified_ns =
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * kSecond + info.st_mtim.tv_nsec,
      .taken_ns = wall_now_ns(),
  };
}

bool may_hide_a_change(const DiskStamp& stamp) {
  const std::int64_t step = stamp.modified_ns % kSecond == 0 ? kCoarseStep : kFineStep;
  return stamp.modified_ns >= stamp.taken_ns - step;
}

Result<std::optional<DiskStamp>> read_disk_stamp(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return std::optional<DiskStamp>(disk_stamp_of(info));
  if (errno == ENOENT || errno == ENOTDIR) return std::optional<DiskStamp>();
  return fail(io_error_text(errno));
}

}  // namespace vy
