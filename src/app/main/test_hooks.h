#pragma once
// Test-only behaviour of the real program, switched on by environment variables that no user sets:
//   OSTREL_TEST_CLOSE_AFTER_FIRST_FRAME=1
//     closes the main window once it has drawn its first frame, so tests can run the binary end
//     to end headless.
//   OSTREL_TEST_WAIT_FOR_SECRETS=1
//     with the above, closes it only once every credential call made at start has been answered,
//     so tests can see what loading the secrets did.
//   OSTREL_TEST_EXIT_AFTER_FIRST_PAINT=1
//     prints "first frame painted" on stdout as the main window's first paint ends, and
//     ends the process there: the start-up benchmark times a start to that line.
//   OSTREL_TEST_LAYOUT_DUMP=<file>
//     whenever <file>.request appears, the main window's laid-out elements of its next settled
//     frame (ui/layout_dump.h) are written to <file>, after a first line {"request":"<token>"}
//     naming the request's text, and the request is removed: tests read where things were drawn.
//   OSTREL_TEST_STALL_LOG=<file>
//     a beat every 4 ms on the UI thread; each stretch of more than 12 ms between two beats (a
//     paint, a handler or a task that kept the event loop from turning) is appended to <file> as a
//     line "<end> <length>", both in microseconds, <end> on the monotonic clock that
//     std::chrono::steady_clock reads in every process: a benchmark reads how long frames waited.

#include <memory>

#include "app/state/app_state.h"
#include "ui/app.h"
#include "ui/window.h"

namespace vy::app {

void install_test_hooks(ui::App& app, ui::Window& main_window, std::shared_ptr<AppState> state);

}  // namespace vy::app
