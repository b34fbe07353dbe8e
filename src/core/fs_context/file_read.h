#pragma once
// Reading a workspace file whole without ever blocking on something that is not a regular file
// (a FIFO or a device found by a walk would otherwise hang the reader).

#include <filesystem>
#include <string>

#include "core/support/result.h"

namespace vy {

// The file's bytes (symbolic links followed). Errors carry the system's message, or "not a regular
// file" for FIFOs, sockets, devices and folders.
Result<std::string> read_regular_file(const std::filesystem::path& path);

}  // namespace vy
