#pragma once
// The crash log: crash.log in the state folder, only ever appended to. Each line is
// "[<local time>] <message>" with the time as "%Y-%m-%d %H:%M:%S.mmm"; a run starts with "startup"
// and, when it ends normally, ends with "shutdown clean". Every other end the program knows of says
// how it ended (no display, an exit before the clean shutdown, an update's installer, a panic).

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace vy::app {

// The folder ".vy-ide-state" below the working directory (below "." when that cannot be read).
std::filesystem::path fallback_crash_log_folder();

// The state folder, or the fallback folder when it cannot be resolved.
std::filesystem::path crash_log_folder();

// crash_log_folder() / "crash.log".
std::filesystem::path crash_log_path();

// "2025-03-07 14:05:09.042": local wall-clock time, no time zone.
std::string crash_log_timestamp(std::chrono::system_clock::time_point at);

// Appends "[time] message\n" to the crash log in one write. Never fails: an unresolvable state
// folder falls back to fallback_crash_log_folder(), and any error creating the folder or writing
// the line is dropped. Callable from any thread, before logging and the runtime exist.
void append_crash_log(std::string_view message) noexcept;

}  // namespace vy::app
