#pragma once
// RawHttpServer: a loopback TCP server on 127.0.0.1 for replies no HTTP library would send: a
// malformed status line, a head that never ends, a body of endless bytes, a trickle. For each
// connection it reads the request head (up to its blank line), then runs the scripted reply, which
// writes what it likes through the RawConnection; the connection is closed when the reply returns.
//
//   RawHttpServer server([](RawConnection& c) { c.send("HTTX/9.9 200 OK\r\n\r\n"); });
//   http_send(get(server.url("/")));
//
// Destruction (or stop()) ends promptly: waits and sends in progress return false.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vy::test {

class RawHttpServer;

class RawConnection {
 public:
  // Writes every byte; false once the peer has gone or the server is stopping.
  bool send(std::string_view bytes);
  // Waits `delay`; false when the server starts stopping meanwhile.
  bool pause(std::chrono::milliseconds delay);
  // Bytes written so far on this connection.
  std::uint64_t sent() const { return sent_; }
  // The request head as it arrived.
  const std::string& request_head() const { return head_; }

 private:
  friend class RawHttpServer;
  RawConnection(RawHttpServer& server, int fd) : server_(server), fd_(fd) {}

  RawHttpServer& server_;
  int fd_;
  std::uint64_t sent_ = 0;
  std::string head_;
};

class RawHttpServer {
 public:
  using Reply = std::function<void(RawConnection& connection)>;

  explicit RawHttpServer(Reply reply);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path = "/") const;
  int port() const { return port_; }
  void stop();

 private:
  friend class RawConnection;
  void accept_loop();
  void serve(int fd);
  bool stopping() const;

  Reply reply_;
  int listener_ = -1;
  int port_ = -1;
  std::thread acceptor_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<int> open_fds_;
  std::vector<std::thread> connections_;
};

}  // namespace vy::test
