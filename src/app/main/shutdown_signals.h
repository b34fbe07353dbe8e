#pragma once
// SIGINT and SIGTERM end the run as closing the main window does, so the crash log still gets its
// "shutdown clean" line. The handler only writes the signal's number to a pipe; a thread of its own
// reads it and asks the UI thread to close the main window. A second signal, while that shutdown is
// under way, ends the process at once (the default action).

#include <functional>

#include "ui/app.h"

namespace vy::app {

// Installs the handlers. Call early in main; a signal that arrives before
// forward_shutdown_signals waits in the pipe and is acted on once the UI runs.
void install_shutdown_signals();

// Starts the thread that turns a received signal into closing the main window (or, without one,
// ending the run loop) on the UI thread; the close asks nothing (unsaved changes included), and
// `before_close`, when given, runs on the UI thread just before it. Call once, on the UI thread.
void forward_shutdown_signals(ui::App& app, std::function<void()> before_close = {});

}  // namespace vy::app
