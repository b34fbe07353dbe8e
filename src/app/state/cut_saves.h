#pragma once
// Saves cut off by a kill: where a file's old bytes are kept when its folder cannot take them, and
// what the status line says of the files a sweep gave their old bytes back (kept_bytes.h).

#include <filesystem>
#include <optional>
#include <string>

#include "core/support/kept_bytes.h"

namespace vy::app {

// The old bytes of a file written in place go to "kept-bytes" in the state folder when the folder
// beside the file refuses them. Called once at start.
void keep_old_bytes_in_state_folder();

// Adds to `status` (after ". " when it holds a text) "{} was put back to its text from before a
// save that was cut off", naming each file put back by its path below `root` (else its whole
// path); for the files changed or gone since, where their earlier text is kept; and where a
// damaged record was kept. Nothing when the sweep did none of these.
void add_put_back_status(std::optional<std::string>& status, const SweptScratch& swept,
                         const std::filesystem::path& root, bool russian);

}  // namespace vy::app
