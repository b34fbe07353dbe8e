#pragma once
// Whether a program name resolves on PATH, as the process layer's own lookup resolves it.

#include <string_view>

namespace vy {

// True when `name` (no '/') names an executable regular file in a PATH folder of this process.
bool program_on_path(std::string_view name);

}  // namespace vy
