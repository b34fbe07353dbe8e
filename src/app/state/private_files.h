#pragma once
// File helpers for the state folder, which is private to the user: folders are created (and kept)
// with mode 0700 and files with mode 0600.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/support/file_text.h"  // io_error_text, read_whole_file
#include "core/support/result.h"

namespace vy::app {

// Creates the folder and its missing ancestors with mode 0700, and sets the folder itself (created
// or already there and ours) to 0700.
Status create_private_folders(const std::filesystem::path& folder);

// Creates or truncates the file with mode 0600 (an existing file's mode is set to 0600 too), writes
// the bytes and fsyncs it before closing.
Status write_private_file_synced(const std::filesystem::path& path, std::string_view bytes);

// Copies the bytes of `from` into `to` as write_private_file_synced does.
Status copy_private_file(const std::filesystem::path& from, const std::filesystem::path& to);

// fsyncs the folder so a rename into it survives a crash; failures are only logged, since the
// rename has already taken effect.
void sync_folder(const std::filesystem::path& folder);

}  // namespace vy::app
