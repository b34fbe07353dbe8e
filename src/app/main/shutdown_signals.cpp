/*
 * Turns the first SIGINT or SIGTERM into an ordinary window close by way of a pipe. The handler
 * writes one byte, a detached thread blocks on the read end, and the closing work is posted to the
 * UI thread. The pipe's descriptors are the shared state, so installing has to come before
 * forwarding, which otherwise returns without starting a thread.
 */
#include "app/main/shutdown_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "core/runtime/runtime.h"
#include "ui/window.h"

namespace vy::app {
namespace {

int g_signal_pipe[2] = {-1, -1};

void on_shutdown_signal(int sig) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved_errno = errno;
  const unsigned char number = static_cast<unsigned char>(sig);
  (void)!::write(g_signal_pipe[1], &number, 1);
  errno = saved_errno;
}

const char* signal_name(int sig) {
  return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "a signal";
}

}  // namespace

void install_shutdown_signals() {
  if (g_signal_pipe[0] >= 0) return;
  if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    spdlog::warn("cannot watch for SIGINT and SIGTERM: {}", std::strerror(errno));
    return;
  }
  // Only the write end must never block (in the handler); the reader waits on its end.
  ::fcntl(g_signal_pipe[0], F_SETFL, ::fcntl(g_signal_pipe[0], F_GETFL) & ~O_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = on_shutdown_signal;
  // SA_RESETHAND restores the default action as the handler is entered, so a repeat of the same
  // signal ends the process even before the thread has read the first.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

void forward_shutdown_signals(ui::App& app, std::function<void()> before_close) {
  if (g_signal_pipe[0] < 0) return;
  std::thread([executor = app.executor(), before_close = std::move(before_close)] {
    set_current_thread_name("vy-signals");
    unsigned char number = 0;
    while (true) {
      const ssize_t n = ::read(g_signal_pipe[0], &number, 1);
      if (n == 1) break;
      // An interrupted read is retried; end of file or another error ends the thread without
      // closing anything.
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    // From here on either signal ends the process at once.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    spdlog::info("{} received: shutting down", signal_name(number));
    executor.post([before_close](ui::App& a) {
      if (before_close) before_close();
      if (a.windows().empty()) {
        a.quit();
      } else {
        a.windows().front()->close();
      }
    });
  }).detach();
}

}  // namespace vy::app
