#pragma once
// The files a writer of a user's file makes beside it while it writes: the new bytes before they
// are renamed over the file (".tmp"), and the old bytes of a file written in place (".kept").
// Every one is named ".ostrel-write-<pid>-<start>-<hex>.<kind>", after the process that made it
// and that process's start time, so that what a writer that is gone left behind is told from what
// a live one (another window) still uses, even when its process id was given to another process.
//
// Nothing the user made bears such a name: every listing of the workspace (the explorer, the
// assistant's tools, the index, the assistant's git commits) leaves these files out.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/unique_fd.h"

namespace vy {

inline constexpr std::string_view kWriterScratchPrefix = ".ostrel-write-";

// True for a writer's temporary or kept file: a file name (no folder) that starts with the prefix.
bool is_writer_scratch_name(std::string_view file_name);

// The same names as a git pathspec that matches them in every folder below the current one.
inline constexpr std::string_view kWriterScratchPathspec = ":(exclude,glob)**/.ostrel-write-*";

enum class ScratchKind { Temporary, Kept };

// A name for a new file of this process; `random` tells apart the writes of one process.
std::string writer_scratch_name(ScratchKind kind, std::uint64_t random);

struct CreatedScratch {
  std::string name;
  std::uint64_t random = 0;  // what names the write's file of the other kind
  UniqueFd fd;
};

// A new temporary file of this process in the folder open as `folder`, made with `mode`, open for
// writing and locked for as long as it is open, so that a sweep in another process leaves it
// alone. nullopt, with errno set, when it cannot be made.
std::optional<CreatedScratch> create_writer_temporary(int folder, mode_t mode);

struct ScratchName {
  pid_t pid = 0;
  std::uint64_t start = 0;  // the process's start, in clock ticks after boot
  ScratchKind kind = ScratchKind::Temporary;
};

// What a name made by writer_scratch_name tells; nullopt for anything else.
std::optional<ScratchName> parse_writer_scratch_name(std::string_view file_name);

// True while the process that made the name runs (this process included).
bool scratch_writer_runs(const ScratchName& name);

}  // namespace vy
