#pragma once
// The one confined way to reach a workspace file by its workspace-relative path. No symbolic link
// below the root is followed, and the file is checked on the open descriptor, so a link swapped in
// by another process between a check and the open can never lead outside the workspace: openat2
// with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS where the kernel has it, else
// a walk of openat calls, one component at a time, each with O_NOFOLLOW. The root itself is opened
// as given (it may be a link, resolved once).
//
// Relative paths: "/" and "\" both separate names; empty names and "." are skipped. Refused before
// anything is opened: an empty path or one of only separators and dots ("path is empty"), a NUL
// byte
// ("path contains a NUL byte"), an absolute path or a drive prefix such as "C:" ("path is not
// relative to the workspace"), a ".." name ("path leaves the workspace"). A symbolic link met on
// the way, the last name included, fails with "path goes through a symbolic link"; other failures
// carry the system's text ("No such file or directory (os error 2)").

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/result.h"
#include "core/support/unique_fd.h"

namespace vy {

// The names of a relative path, or the refusal above.
Result<std::vector<std::string>> confined_names(std::string_view relative);

// Opens a regular file for reading (never blocking on a FIFO); anything else found there is refused
// with "not a regular file".
Result<UniqueFd> open_confined_for_reading(const std::filesystem::path& root,
                                           std::string_view relative);

// Creates every missing folder of `relative` (all of its names are folders), confined.
Status make_confined_folders(const std::filesystem::path& root, std::string_view relative);

// Opens the folder at `relative` for the *at calls (renameat, unlinkat, fstatat, fsync), confined;
// a path of no names opens the root itself. With `create`, missing folders are made first.
Result<UniqueFd> open_confined_folder(const std::filesystem::path& root, std::string_view relative,
                                      bool create = false);

struct ConfinedWrite {
  // Create the missing folders above the file first (confined, as make_confined_folders).
  bool create_parents = false;
};

// Creates or replaces the file at `relative` through replace_file_at (file_replace.h) in the
// folder the confined walk opened: a reader sees the old text or the new one, never a mix, and a
// failure leaves the target as it was. A replaced file keeps its mode and owner (its other names,
// which may lie outside the root, keep the old bytes); a new one gets 0666 less the umask. A target
// that is not a regular file is refused ("not a regular file"; a link: "path goes through a
// symbolic link").
Status write_confined_file(const std::filesystem::path& root, std::string_view relative,
                           std::string_view bytes, ConfinedWrite options = {});

// Creates the file `name` (one name) in a folder opened by open_confined_folder and writes the
// bytes, for a private file that no reader looks at before it is complete: it must not exist yet
// (O_CREAT | O_EXCL | O_NOFOLLOW) and nothing is renamed. With `replaces`, the file takes that
// file's mode and owner (take_mode_and_owner) before a byte is written; else 0666 less the umask.
// The bytes are flushed to disk before it returns, so the file can later be renamed into place. A
// failure removes what was created.
Status create_confined_file_at(int folder, std::string_view name, std::string_view bytes,
                               const struct stat* replaces = nullptr);

// With true, every confined open walks component by component even where openat2 works (for tests,
// and for kernels whose openat2 misbehaves).
void set_confined_walk_only(bool walk_only);

}  // namespace vy
