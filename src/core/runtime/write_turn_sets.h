#pragma once
// The write turns (write_turns.h) of writers that write several files, and the one name every
// writer gives a workspace file's turns.
//
// A writer holding the turns of several files waits for each of them in turn. Two such writers
// could wait for each other both, were their turns taken interleaved; so a writer takes all of
// its turns in one step, and no other writer's turns are taken between them.
//
//   std::vector<WriteTurns::Turn> held =
//       wait_for_write_turns(turns, {workspace_write_key(root, "a.txt"), ...});
//   ...look at the files, write them...   // the turns end when `held` goes

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/write_turns.h"

namespace vy {

// The key of the turns of the file at `file`, one for every name of it: its resolved path (links
// followed, lexically normal: no "." or "..", one "/" between names), so a symbolic link and a
// linked folder on the way share its turns; a file with hard links by its device and inode, which
// its names share.
std::string write_turn_key(const std::filesystem::path& file);
// The key of the file at `relative` below `root` (the workspace root as the application holds
// it), for the writers that read "\" as a separator too: the assistant's tools and the staging.
std::string workspace_write_key(const std::filesystem::path& root, std::string_view relative);

// One turn of each key, in the order given, taken in one step: for a writer that writes the files
// one after another and ends each turn once its file is written.
std::vector<WriteTurns::Turn> take_write_turns(WriteTurns& turns,
                                               const std::vector<std::string>& keys);

// For a writer that writes the files together: one turn of each file (a key given twice is taken
// once), taken in one step and waited for, all of them, before it returns.
std::vector<WriteTurns::Turn> wait_for_write_turns(WriteTurns& turns,
                                                   std::vector<std::string> keys);

// The same for the files at `relative` below `root` (each keyed by workspace_write_key); none
// without `turns`.
std::vector<WriteTurns::Turn> wait_for_workspace_turns(WriteTurns* turns,
                                                       const std::filesystem::path& root,
                                                       std::vector<std::string> relative);

}  // namespace vy
