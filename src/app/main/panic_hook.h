#pragma once
// Panics are uncaught exceptions (std::terminate), fatal signals (SIGSEGV, SIGABRT, SIGBUS, SIGFPE,
// SIGILL) and exceptions that escape a runtime job. Each is written to the crash log as
//   panic thread=<name> location=<where> payload=<text>
// followed by one "  #<n> <frame>" line per frame of the panicking thread's backtrace. After the
// entry the previous handler runs, so the platform's own report still appears.

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace vy::app {

// The text of an exception: what() of a std::exception, the text of a thrown string or C string
// unchanged, "non-string panic payload" for anything else.
std::string panic_payload_text(const std::exception_ptr& payload);

// The calling thread's name; "main" on the process's main thread and "unknown" on a thread that
// never named itself (it still carries the name it inherited from the process).
std::string panic_thread_name();

// The backtrace of the calling thread, one "  #<n> <frame>" line per frame, newest first;
// `skip` frames above the caller are left out.
std::string capture_backtrace(int skip = 0);

// "panic thread=… location=… payload=…" + line feed + backtrace.
std::string panic_message(std::string_view thread, std::string_view location,
                          std::string_view payload, std::string_view backtrace);

// Writes the panic entry of the calling thread (name, location, payload, its backtrace).
void write_panic_entry(std::string_view location, std::string_view payload);

// Installs the terminate handler, the fatal-signal handlers and the runtime's job panic hook for
// the rest of the process. Call once, first thing in main, on the main thread: the crash log's
// path is resolved here so the signal handlers only need async-signal-safe calls.
void install_panic_hook();

// The panic guard around the UI run: an exception leaving `run` is written as the guard message
// ("panic guard of main caught a panic leaving the UI run: payload=…") and then rethrown, so the
// terminate handler records it too and the process ends with a failure status.
int run_under_panic_guard(const std::function<int()>& run);

}  // namespace vy::app
