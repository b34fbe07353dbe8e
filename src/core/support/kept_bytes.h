#pragma once
// The old bytes of a file that is written in place, kept until its new bytes are flushed, and what
// the next start does with those a killed writer left: the file gets its old bytes back.
//
// A record is one file (writer_scratch.h, kind Kept) beside the file, or in the kept-bytes folder
// when the folder beside cannot take it. It says which file it belongs to (its name beside it, or
// its whole path; its inode), holds the old bytes, and the size and hash of the new ones. It is
// written under a temporary name, flushed and renamed to its own, so a record that exists is
// whole: from then on the write may have started. The writer holds a lock on it until it is
// removed, which tells a live writer in another process (or another process id space) from a dead
// one besides its name.
//
// Putting back: the file is left alone when it is no longer the one written (another inode), or
// when it holds the old bytes or all the new ones; otherwise the old bytes are written over it.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/result.h"
#include "core/support/unique_fd.h"

namespace vy {

// Where old bytes go when the folder beside the file cannot take them (the program's state
// folder); created when first needed. Process-wide; empty (the default) for none, and then such a
// file is refused as its folder refuses the copy.
void set_kept_bytes_folder(std::filesystem::path folder);
std::filesystem::path kept_bytes_folder();

struct KeptBytes {
  UniqueFd folder;  // the folder of the record
  std::string name;
  UniqueFd record;  // open, and locked, until the record is removed
};

// Keeps `old`, the bytes of the file `name` (inode `inode`) in `folder`, flushed, before
// `new_bytes` are written over them.
Result<KeptBytes> keep_old_bytes(int folder, const std::string& name, ino_t inode,
                                 std::string_view old, std::string_view new_bytes);

// Removes the record, once the file holds its new bytes or its old ones again.
void drop_kept_bytes(KeptBytes& kept);

struct SweptScratch {
  std::vector<std::filesystem::path> put_back;  // files that got their old bytes back
  std::size_t removed = 0;                      // scratch files removed
};

// What writers that no longer run left in `folder` (not below it): each record's file is put back
// and the record removed; each temporary file is removed. A live writer's files are left alone.
SweptScratch sweep_writer_scratch(const std::filesystem::path& folder);

// The same for the kept-bytes folder.
SweptScratch sweep_kept_bytes_folder();

// Adds `more` to `into`.
void add_swept(SweptScratch& into, SweptScratch more);

// For a file about to be opened: the sweep of its folder and of the kept-bytes folder; true when
// the file itself was put back.
bool put_back_before_open(const std::filesystem::path& file);

}  // namespace vy
