#pragma once
// A library may end the program with exit(): the window system's library does when its connection
// to the display breaks. exit() runs the static destructors, and the runtime's workers, still
// parsing and logging, then read tables and loggers that are being destroyed. With this installed,
// exit() ends the process as the normal shutdown does: the logs flushed, a line in the crash log,
// no destructor run, the status kept.

namespace vy::app {

// Call once logging is set up. Anything registered with atexit (or constructed as a static) after
// this call is still torn down before it; calling it again at a later point moves it after those.
void end_exit_without_destructors();

}  // namespace vy::app
