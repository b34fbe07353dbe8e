#pragma once
// The old bytes of a file that is written in place, kept until its new bytes are flushed, and what
// the next start does with those a killed writer left: the file gets its old bytes back.
//
// A record is one file (writer_scratch.h, kind Kept) beside the file, or in the kept-bytes folder
// when the folder beside cannot take it. It says which file it belongs to (its name beside it, or
// its whole path; its device and inode), the size and hash of the old bytes and of the new ones,
// and holds both. It is written under a temporary name, flushed and renamed to its own, so a
// record that exists is whole: from then on the write may have started. The writer holds a lock
// on it until it is removed, which tells a live writer in another process (or another process id
// space) from a dead one besides its name. Records of an earlier version hold only the old bytes
// and the new ones' size and hash.
//
// Putting back never destroys bytes. The file gets its old bytes back only when it holds exactly
// what the cut write leaves (the new bytes up to some length, the old ones from there on); what
// it held is kept first. Anything else is a later write: the file stays as it is and the record's
// old bytes are kept. So when the file is gone under the record's name. A record that does not
// hold what its head says (cut short, damaged) is kept whole and never applied. Kept bytes go to
// the sweep's recovered folder, under a folder named by the time; a sweep without one leaves such
// records where they are. Records of one folder are undone newest first.
//
// A record names only a file it stands beside (a plain name of its folder, opened without
// following a link, a regular file with the record's device and inode); one in the kept-bytes
// folder only a file below the workspace the sweep is for, reached from it without a link; a
// record of another user only that user's file. Anything else is left where it is, never followed.

#include <sys/stat.h>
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

// Keeps `old`, the bytes of the file `name` (`info` its device and inode) in `folder`, flushed,
// before `new_bytes` are written over them.
Result<KeptBytes> keep_old_bytes(int folder, const std::string& name, const struct stat& info,
                                 std::string_view old, std::string_view new_bytes);

// Removes the record, once the file holds its new bytes or its old ones again.
void drop_kept_bytes(KeptBytes& kept);

// Where a sweep may act.
struct SweepScope {
  // The workspace: the files records of the kept-bytes folder may name lie below it, and kept
  // bytes are named by their file's path below it. Empty: those records are left alone.
  std::filesystem::path root;
  // The folder below `root` (or, without a root, anywhere) that takes the bytes a sweep keeps.
  // Empty: "recovered" beside the kept-bytes folder; without that either, records whose bytes
  // would be kept stay where they are.
  std::filesystem::path recovered;
};

// Bytes a sweep did not put back but kept.
struct KeptByteFile {
  std::filesystem::path file;  // the file the record was for (for a damaged one, the record)
  std::filesystem::path kept;  // where the bytes are now
};

struct SweptScratch {
  std::vector<std::filesystem::path> put_back;  // files that got their old bytes back
  std::vector<KeptByteFile> kept;     // a file changed or gone since: the record's old bytes
  std::vector<KeptByteFile> damaged;  // a record that is not whole: the record itself
  std::size_t removed = 0;            // scratch files removed
};

// What writers that no longer run left in `folder` (not below it): each record's file is put back
// (or its bytes kept) and the record removed; each temporary file is removed. A live writer's
// files are left alone.
SweptScratch sweep_writer_scratch(const std::filesystem::path& folder, const SweepScope& scope);

// The same for the kept-bytes folder.
SweptScratch sweep_kept_bytes_folder(const SweepScope& scope);

// Adds `more` to `into`.
void add_swept(SweptScratch& into, SweptScratch more);

// For a file about to be opened: the sweep of its folder and of the kept-bytes folder.
SweptScratch put_back_before_open(const std::filesystem::path& file, const SweepScope& scope);

}  // namespace vy
