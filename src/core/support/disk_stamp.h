#pragma once
// What a file looked like when it was last read or written: enough to tell, without reading it
// again, that nobody has written it since (a writer that renames a new file over it changes the
// inode; one that writes in place changes the size or the modification time).

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/support/result.h"

namespace vy {

struct DiskStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  friend bool operator==(const DiskStamp&, const DiskStamp&) = default;
};

DiskStamp disk_stamp_of(const struct stat& info);

// The stamp of the file at `path` (links followed); nullopt when there is none (the file or a
// folder on the way is missing).
Result<std::optional<DiskStamp>> read_disk_stamp(const std::filesystem::path& path);

}  // namespace vy
