// Misuse of the framework that cannot be turned into an error value (an entity updated inside its
// own update, a call from a thread other than the UI thread) ends the program with a message that
// names the misuse, in every build type: carrying on would corrupt memory.
#pragma once

#include <string_view>

namespace vy::ui {

[[noreturn]] void fatal_misuse(std::string_view message);

}  // namespace vy::ui
