// Checks the exact bytes of a request head, which the fake server's parser would normalise.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "core/net/http_client.h"

namespace vy::net {
namespace {

// Accepts one connection, reads one request (head and Content-Length body) and answers 200 with an
// empty body.
class RawCapture {
 public:
  RawCapture() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is zero, so the kernel picks a free one and getsockname writes it back.
    // Listening before the constructor returns lets a client connect even if the thread has not
    // reached accept yet.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
      // No thread has been started here, which is why wait() and the destructor check joinable()
      // first.
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawCapture() {
    // The thread still uses listener_, so it has to end before the descriptor is closed.
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The raw request, complete once the client's call has returned.
  std::string wait() {
    // The join also makes raw_ readable without a lock, since serve() is its only writer.
    if (thread_.joinable()) thread_.join();
    return raw_;
  }

 private:
  void serve() {
    pollfd ready{listener_, POLLIN, 0};
    // A client that never connects ends the wait after five seconds, so the join cannot hang.
    if (poll(&ready, 1, 5000) <= 0) return;
    int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) return;
    char buffer[4096];
    // npos means the head is not complete yet and the total length is still unknown.
    std::size_t expected = std::string::npos;
    while (expected == std::string::npos || raw_.size() < expected) {
      pollfd data{connection, POLLIN, 0};
      if (poll(&data, 1, 5000) <= 0) break;
      ssize_t n = read(connection, buffer, sizeof buffer);
      // Zero is a closed connection and a negative value an error; raw_ keeps what arrived so far.
      if (n <= 0) break;
      raw_.append(buffer, static_cast<std::size_t>(n));
      auto end = raw_.find("\r\n\r\n");
      if (expected == std::string::npos && end != std::string::npos) {
        std::size_t body = 0;
        auto at = raw_.find("\r\nContent-Length: ");
        // 18 is the length of the searched text, including its leading line break. A match past
        // the head's end is body text and is ignored. With a length of 4, expected becomes end + 4
        // + 4: the blank line's four bytes, then the body.
        if (at != std::string::npos && at < end) body = std::stoul(raw_.substr(at + 18));
        expected = end + 4 + body;
      }
    }
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)!write(connection, answer.data(), answer.size());
    close(connection);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string raw_;
};

TEST(HttpWireFormat, HeadersGoOutVerbatimWithoutExpectOrInventedContentType) {
  RawCapture capture;
  HttpRequest request;
  request.method = "POST";
  request.url = capture.url("/p?q=%41");
  request.headers = {{"X-Pct", "a%20b"}, {"X-Empty", ""}, {"authorization", "Bearer k"}};
  request.body = "body";
  auto response = http_send(request);
  ASSERT_TRUE(response) << response.error().full_text();
  EXPECT_EQ(response->status, 200);

  const std::string raw = capture.wait();
  // Keeping two bytes past the match leaves the last header its line break, so every header can be
  // searched for with its ending.
  const std::string head = raw.substr(0, raw.find("\r\n\r\n") + 2);
  // %41 is an escaped A; it has to stay escaped in the request line.
  EXPECT_TRUE(head.starts_with("POST /p?q=%41 HTTP/1.1\r\n")) << head;
  // One search over adjacent lines checks spelling, order and letter case together, and that an
  // empty value is sent with nothing after the colon.
  EXPECT_NE(head.find("\r\nX-Pct: a%20b\r\nX-Empty:\r\nauthorization: Bearer k\r\n"),
            std::string::npos)
      << head;
  EXPECT_NE(head.find("\r\nContent-Length: 4\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("Expect"), std::string::npos) << head;
  EXPECT_EQ(head.find("Content-Type"), std::string::npos) << head;
  // The body follows the blank line directly, with nothing after it.
  EXPECT_TRUE(raw.ends_with("\r\n\r\nbody")) << raw;
}

}  // namespace
}  // namespace vy::net
