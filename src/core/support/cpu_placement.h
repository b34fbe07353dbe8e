#pragma once
// Where a thread runs. A scheduler may place a new thread on the processor of the thread that
// started it and leave the two sharing it for milliseconds while other processors idle; a helper
// begun to work beside a thread that must not slow down moves itself away.

namespace vy {

// The processor the calling thread runs on at this moment, or -1 when the system does not say.
int current_cpu() noexcept;

// Keeps the calling thread (and the threads it starts later) off processor `cpu`, when it may run
// on another; otherwise, or for a negative `cpu`, leaves it where it may run. Returns whether it
// moved.
bool keep_current_thread_off_cpu(int cpu) noexcept;

}  // namespace vy
