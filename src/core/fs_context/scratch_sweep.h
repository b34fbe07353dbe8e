#pragma once
// What killed file writers left in a workspace: found by a walk of its folders (those the walks
// skip, such as .git and node_modules, left out) and swept folder by folder (kept_bytes.h), with
// the kept-bytes folder of the program.

#include <filesystem>

#include "core/support/kept_bytes.h"

namespace vy {

// The scope of a sweep for the workspace at `root`: kept bytes go to .ostrel/recovered in it.
SweepScope workspace_sweep_scope(const std::filesystem::path& root);

SweptScratch sweep_workspace_scratch(const std::filesystem::path& root);

}  // namespace vy
