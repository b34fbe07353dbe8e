#pragma once
// What a file looked like when it was last read or written: enough to tell, without reading it
// again, that nobody has written it since (a writer that renames a new file over it changes the
// inode; one that writes in place changes the size or the modification time), unless the stamp
// was taken within the file system's time step of the file's modification time: a write in that
// same step would leave the stamp as it was (see may_hide_a_change).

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
  // When the stamp was taken (the wall clock, as modification times are); not part of what the
  // file looked like, so two stamps compare without it.
  std::int64_t taken_ns = 0;
  friend bool operator==(const DiskStamp& a, const DiskStamp& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified_ns == b.modified_ns;
  }
};

// The stamp of `info`, taken now.
DiskStamp disk_stamp_of(const struct stat& info);

// True when the file may have been written after the stamp was taken without any change to the
// stamp: its modification time is not older than the moment the stamp was taken by more than the
// file system's time step. Times in whole seconds are taken for a coarse file system (ext4 with
// small inodes, FAT in steps of two seconds, many network file systems); finer ones still advance
// only once per clock tick. Such a file's bytes are to be compared, as git does for a racily clean
// file.
bool may_hide_a_change(const DiskStamp& stamp);

// The stamp of the file at `path` (links followed); nullopt when there is none (the file or a
// folder on the way is missing).
Result<std::optional<DiskStamp>> read_disk_stamp(const std::filesystem::path& path);

}  // namespace vy
