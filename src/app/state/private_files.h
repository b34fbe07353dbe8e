#pragma once
// File helpers for the state folder, which is private to the user: folders are created (and kept)
// with mode 0700 and files with mode 0600.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/support/file_text.h"  // io_error_text, read_whole_file
#include "core/support/result.h"

namespace vy::app {

// Creates the folder and its missing ancestors with mode 0700, and takes every permission but the
// owner's off the folder itself (created or already there and ours): 0755 becomes 0700, while a
// folder the user made 0500 stays 0500 and is never made writable. Something other than a folder in
// the way fails with "<path> is a regular file, not a folder" (or whatever kind it is).
Status create_private_folders(const std::filesystem::path& folder);

// Writes the bytes to a new file with mode 0600 and fsyncs it. Whatever is at the path first goes
// (a stale file, or a link planted there, which is removed and never followed), and the file is
// created with O_CREAT | O_EXCL | O_NOFOLLOW. A failure part way (a full disk) removes the partial
// file.
Status write_new_private_file(const std::filesystem::path& path, std::string_view bytes);

// The bytes of a regular file (a link to one is followed) of at most `max_bytes`, read without
// blocking on a FIFO. Errors: the system's text for a failed open or read, "not a regular file (a
// FIFO)" naming what is there instead, "larger than N bytes (M bytes)".
Result<std::string> read_private_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// Moves whatever is at `path` (a file, a FIFO, a link, a folder) aside to the first free name of
// "<path>.unreadable", "<path>.unreadable.1", "<path>.unreadable.2", …, so that earlier copies are
// kept; a moved regular file is made 0600. Gives the new path.
Result<std::filesystem::path> move_aside_as_unreadable(const std::filesystem::path& path);

// fsyncs the folder so a rename into it survives a crash; failures are only logged, since the
// rename has already taken effect.
void sync_folder(const std::filesystem::path& folder);

}  // namespace vy::app
