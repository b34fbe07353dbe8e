#pragma once
// The one way to replace a file the user owns. The new bytes go to a new file in the same folder,
// which is flushed to disk, given the old file's mode (and owner, where the process may), renamed
// over the old one, and the folder flushed: a reader, or the next start after a crash, finds the
// old text or the new one, whole. No file is ever opened with O_TRUNC.
//
// A file the user may not write (no write bit set, or none that lets this process write) is refused
// "Permission denied (os error 13)". A file that a new one renamed over would not stay what it is
// (other names (hard links; unless the caller says otherwise, OtherNames), a folder that refuses
// new files, a mount point, an owner or group this process cannot give a file) is written in
// place, after its old bytes were kept (kept_bytes.h: beside it, or in the kept-bytes folder),
// flushed; they are removed once the new bytes are flushed, a failure on the way writes them back,
// and the next start after a kill does so too. A failure leaves the old file as it was and says
// why, in the system's words ("No space left on device (os error 28)"); a full disk is found
// before the old bytes are touched. The writer's temporary files are named by writer_scratch.h.
//
// Two replacements of one file at once never mix: each holds the file's write lock
// (file_write_lock.h) to its last byte, in this process or another, and each renames a whole file
// of its own or writes in place in its turn. Their order is the callers' to keep
// (core/runtime/write_turns.h).

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/support/disk_stamp.h"
#include "core/support/result.h"

namespace vy {

// Replaces the file at `path` by `bytes`, or creates it (mode 0666 less the umask); its folder
// must exist. A symbolic link is followed to the file it names, which is replaced: the link stays
// a link. Anything there but a regular file is refused with "not a regular file". Gives the stamp
// of the file as written.
Result<DiskStamp> replace_file(const std::filesystem::path& path, std::string_view bytes);

// Gives the open file `fd` the permission bits of `original` (a file it is to replace) and, where
// the process may, its owner and group. A set-user-ID or set-group-ID bit is kept only where the
// owner or the group could be kept too, so a replacement never becomes a privileged program of
// somebody else's.
Status take_mode_and_owner(int fd, const struct stat& original);

// What a replacement does to a file with more than one name.
enum class OtherNames {
  // Written in place: every name sees the new bytes.
  Kept,
  // The name becomes a new file and the other names keep the old bytes, for a writer confined to
  // a folder, which must not reach a file through its names elsewhere.
  Detached,
};

// The same for the entry `name` of `folder` (a descriptor opened for reading, so that it can be
// flushed); a link there is not followed but refused as not a regular file.
Result<DiskStamp> replace_file_at(int folder, const std::string& name, std::string_view bytes,
                                  OtherNames other_names = OtherNames::Kept);

// The steps of a replacement, in order, for tests that stop one part way. Write and WriteInPlace
// come once per chunk of at most 1 MiB.
enum class ReplaceStep {
  CreateTemporary,
  KeepOwnerAndMode,
  Write,
  Flush,
  Rename,
  FlushFolder,
  // A file written in place:
  CopyOldBytes,
  WriteInPlace,
  FlushInPlace,
  RemoveCopy,
};

// For tests: called before each step; a non-zero answer fails that step with that error number.
// Process-wide; nullptr removes it.
using ReplaceStepHook = int (*)(ReplaceStep step);
void set_replace_step_hook(ReplaceStepHook hook);

}  // namespace vy
