/*
 * Serves each connection on a thread of its own, started by a single accepting thread that polls
 * the listener. One mutex guards the stop flag, the open descriptors and the thread list, so
 * stop() can shut down the sockets, wake paused replies and then join everything.
 */
#include "support/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vy::test {

bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (server_.stopping()) return false;
    // MSG_NOSIGNAL: a client that hung up gives EPIPE, not a signal.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent_ += static_cast<std::uint64_t>(n);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The predicate wait returns the stop flag's value, so a full delay gives true and a stop, even
// one made before the call, gives false.
bool RawConnection::pause(std::chrono::milliseconds delay) {
  std::unique_lock lock(server_.mutex_);
  return !server_.changed_.wait_for(lock, delay, [&] { return server_.stopping_; });
}

// Port 0 lets the kernel choose a free port, which getsockname reads back. If any step fails,
// port_ stays -1 and no thread starts.
RawHttpServer::RawHttpServer(Reply reply) : reply_(std::move(reply)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
      ::listen(listener_, 16) ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length)) {
    return;
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

RawHttpServer::~RawHttpServer() {
  stop();
}

std::string RawHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

bool RawHttpServer::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

// The acceptor is joined first, so no thread can be added after the list is swapped out. Joins run
// without the mutex because serve() needs it to finish. A reply must not call this, since it would
// join its own thread.
void RawHttpServer::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    // Wakes accept and every blocked send or receive.
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(connections_);
  }
  for (auto& thread : threads) thread.join();
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
}

void RawHttpServer::accept_loop() {
  for (;;) {
    pollfd poll_fd{listener_, POLLIN, 0};
    // The 100 ms timeout makes the loop recheck the stop flag even when no client connects.
    if (::poll(&poll_fd, 1, 100) < 0 && errno != EINTR) return;
    if (stopping()) return;
    if ((poll_fd.revents & POLLIN) == 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // If stop() ran after accept4, it has already walked open_fds_ and would never shut this
    // socket down.
    if (stopping_) {
      ::close(fd);
      return;
    }
    open_fds_.push_back(fd);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void RawHttpServer::serve(int fd) {
  RawConnection connection(*this, fd);
  char buffer[4096];
  // A client that closes early ends the loop too, and the reply then runs with a partial head.
  // Bytes received after the blank line stay in head_.
  while (connection.head_.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    connection.head_.append(buffer, static_cast<size_t>(n));
  }
  if (!stopping()) reply_(connection);
  // Removal and close share one lock, so stop() cannot shut down a descriptor number that has
  // since been reused.
  std::lock_guard lock(mutex_);
  std::erase(open_fds_, fd);
  ::close(fd);
}

}  // namespace vy::test
