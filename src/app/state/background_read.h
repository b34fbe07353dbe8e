#pragma once
// Reading a whole UTF-8 file on the runtime's blocking pool, so a job on a worker never blocks on
// the disk itself.

#include <filesystem>
#include <string>

#include "core/runtime/runtime.h"
#include "core/support/file_text.h"
#include "core/support/result.h"

namespace vy::app {

// read_utf8_file_stamped's text and stamp, or its error; "background task failed" when the read
// never ran (the runtime was shutting down).
Result<StampedText> read_text_in_background(Runtime& runtime, const std::filesystem::path& path);

}  // namespace vy::app
