/*
 * Starts a private Xvfb as a child process and reads or closes the windows on it over a single X
 * connection. The constructor forks the server, waits for its display number on a pipe, connects,
 * and sets name_ last, so a non-empty name means that both the server and the connection came up.
 * The window methods share connection_ and give an empty result or false when it is null. Windows
 * can vanish between two requests, so X errors are ignored and each result is checked instead. The
 * destructor closes the connection before it stops the server.
 */
#include "support/virtual_display.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

#include "support/background_process.h"
#include "support/run_command.h"

// Last: Xlib defines macros (None, Status, Bool) that would change the headers above.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on

namespace vy::test {

namespace {

Display* display_of(void* connection) {
  return static_cast<Display*>(connection);
}

// A window that went away between two requests gives an X error; the default handler would end
// the test program, so every error is left to the failing call's own result.
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

// The number Xvfb writes to its -displayfd once it listens; empty when it ended or the limit
// passed first.
std::string read_display_number(int fd, std::chrono::milliseconds limit) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // One read may bring just part of the line, so the text is gathered until the newline arrives.
  while (text.find('\n') == std::string::npos) {
    // The time left is worked out again on each round, so interrupted polls and partial reads
    // cannot stretch the limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd ready{fd, POLLIN, 0};
    const int got = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return {};
    char buffer[32];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // Zero bytes means end of file: no process holds the write end any more, so no number will
    // come.
    if (n <= 0) return {};
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text.substr(0, text.find('\n'));
}

// Reads a property as bytes, giving nullopt when it is absent or has another type. The length 1024
// counts 32-bit units, so a text is cut after 4096 bytes.
std::optional<std::string> text_property(Display* dpy, XWindowId window, Atom property, Atom type) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, window, property, 0, 1024, False, type, &actual_type, &format, &count,
                         &after, &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<std::string> text;
  // On a type mismatch the server reports the real type and sends no data; without this check that
  // would look like an empty title.
  if (actual_type == type && format == 8) text = std::string(reinterpret_cast<char*>(data), count);
  XFree(data);
  return text;
}

std::optional<pid_t> window_pid(Display* dpy, XWindowId window) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(dpy, "_NET_WM_PID", False);
  if (XGetWindowProperty(dpy, window, property, 0, 1, False, XA_CARDINAL, &actual_type, &format,
                         &count, &after, &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<pid_t> pid;
  // Xlib hands out format 32 items as longs, even where a long has 64 bits, so the value must be
  // read as unsigned long.
  if (format == 32 && count == 1) pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  XFree(data);
  return pid;
}

// Scales one colour channel of a pixel to 0..255, whatever its width. With mask 0xf800 the shift
// is 11 and top is 31, so a raw value of 16 gives 16 * 255 / 31 = 131. A zero mask has to return
// early, or the division would be by zero.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long value = (pixel & mask) >> shift;
  const unsigned long top = mask >> shift;
  return static_cast<std::uint8_t>(value * 255 / top);
}

}  // namespace

std::string to_string(const Rgb& colour) {
  // Room for "#", six hex digits and the terminating null.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.r, colour.g, colour.b);
  return text;
}

bool near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

VirtualDisplay::VirtualDisplay(VirtualDisplayOptions options) {
  int fds[2] = {-1, -1};
  // Close-on-exec keeps both ends out of executed programs; the child clears the flag on the write
  // end alone, for Xvfb.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe for Xvfb failed";
    return;
  }
  const std::vector<std::string> argv = {
      "Xvfb",
      "-displayfd",
      std::to_string(fds[1]),
      "-screen",
      "0",
      std::to_string(options.width) + "x" + std::to_string(options.height) + "x24",
      "-nolisten",
      "tcp",
      "-noreset"};
  // The vectors and the log path are prepared before the fork, to keep string building out of the
  // child between fork and exec.
  ExecVectors exec(argv, {});
  const std::string log = folder_.path("xvfb.log").string();

  pid_ = ::fork();
  if (pid_ == 0) {
    const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log_fd >= 0) {
      ::dup2(log_fd, STDOUT_FILENO);
      ::dup2(log_fd, STDERR_FILENO);
    }
    ::fcntl(fds[1], F_SETFD, 0);  // the display fd stays open across exec
    ::execvpe(exec.argv()[0], exec.argv(), exec.envp());
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid_ < 0) {
    ::close(fds[0]);
    ADD_FAILURE() << "fork for Xvfb failed";
    return;
  }
  // The parent's own write end is closed by now, so a server that dies early ends the wait with
  // end of file instead of using up the whole limit.
  const std::string number = read_display_number(fds[0], options.start_limit);
  ::close(fds[0]);
  if (number.empty()) {
    // pid_ stays set on this return, so the destructor still stops and reaps a server that was
    // merely too slow.
    ADD_FAILURE() << "Xvfb did not start: " << folder_.read_file("xvfb.log");
    return;
  }
  // The handler applies to the whole process, not just to this connection.
  XSetErrorHandler(&ignore_x_error);
  const std::string name = ":" + number;
  connection_ = XOpenDisplay(name.c_str());
  if (connection_ == nullptr) {
    ADD_FAILURE() << "cannot connect to Xvfb on " << name;
    return;
  }
  name_ = name;
}

VirtualDisplay::~VirtualDisplay() {
  if (connection_ != nullptr) XCloseDisplay(display_of(connection_));
  // pid_ is -1 when the pipe or the fork failed, and kill(-1) would signal every process the user
  // may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const bool ended = poll_until(
      [this] {
        // waitpid gives 0 while the server still runs. An error other than EINTR means there is no
        // child left to wait for, so polling stops then too.
        const pid_t got = ::waitpid(pid_, nullptr, WNOHANG);
        return got == pid_ || (got < 0 && errno != EINTR);
      },
      std::chrono::seconds(30));
  if (!ended) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// Looks at the direct children of the root window; without a window manager, no frame windows are
// put between the root and the programs' own windows.
std::vector<XWindowId> VirtualDisplay::find_windows(const std::string& title,
                                                    std::optional<pid_t> pid) {
  std::vector<XWindowId> found;
  Display* dpy = display_of(connection_);
  if (dpy == nullptr) return found;
  Window root = DefaultRootWindow(dpy), parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(dpy, root, &root, &parent, &children, &count) == 0) return found;
  const Atom net_name = XInternAtom(dpy, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    // A window destroyed since the tree was read fails here and is skipped.
    if (XGetWindowAttributes(dpy, children[i], &attributes) == 0 ||
        attributes.map_state != IsViewable) {
      continue;
    }
    std::optional<std::string> name = text_property(dpy, children[i], net_name, utf8);
    // The older WM_NAME is tried just when the UTF-8 title is missing or of another type; an empty
    // UTF-8 title counts as the title.
    if (!name) name = text_property(dpy, children[i], XA_WM_NAME, XA_STRING);
    if (name != title) continue;
    // A window without _NET_WM_PID yields nullopt, which never equals a given pid.
    if (pid && window_pid(dpy, children[i]) != pid) continue;
    found.push_back(children[i]);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Asks the server each time, so capture and request_close also use it to learn whether the window
// still exists.
std::optional<WindowSize> VirtualDisplay::window_size(XWindowId window) {
  Display* dpy = display_of(connection_);
  if (dpy == nullptr) return std::nullopt;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(dpy, window, &attributes) == 0) return std::nullopt;
  return WindowSize{attributes.width, attributes.height};
}

WindowImage VirtualDisplay::capture(XWindowId window) {
  const auto size = window_size(window);
  if (!size) return {};
  return capture(window, 0, 0, size->width, size->height);
}

// A negative origin gives an empty image; just the right and bottom edges are clipped. In a window
// 200 wide, x = 150 with width = 100 reads 50 columns.
WindowImage VirtualDisplay::capture(XWindowId window, int x, int y, int width, int height) {
  WindowImage image;
  Display* dpy = display_of(connection_);
  const auto size = window_size(window);
  if (!size || x < 0 || y < 0) return image;
  width = std::min(width, size->width - x);
  height = std::min(height, size->height - y);
  // An origin at or past the right or bottom edge leaves nothing to read.
  if (width <= 0 || height <= 0) return image;
  XImage* got = XGetImage(dpy, window, x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (got == nullptr) return image;
  image.width = width;
  image.height = height;
  image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
  // These x and y hide the parameters and count from 0 within the image, since XGetImage has
  // already applied the offset.
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const unsigned long pixel = XGetPixel(got, x, y);
      image.pixels.push_back({channel(pixel, got->red_mask), channel(pixel, got->green_mask),
                              channel(pixel, got->blue_mask)});
    }
  }
  XDestroyImage(got);
  return image;
}

// True means that the message was sent, not that the program has closed the window.
bool VirtualDisplay::request_close(XWindowId window) {
  Display* dpy = display_of(connection_);
  if (dpy == nullptr || !window_size(window)) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(dpy, window, False, NoEventMask, &event) != 0;
  // Flushes the request and waits until the server has processed it; the program may react later.
  XSync(dpy, False);
  return sent;
}

}  // namespace vy::test
