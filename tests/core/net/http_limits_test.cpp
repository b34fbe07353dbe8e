// The client's bounds against hostile or broken servers: body size, low speed, unreadable heads.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/net/http_client.h"
#include "loopback_request.h"
#include "support/fake_http_server.h"
#include "support/peak_rss.h"
#include "support/raw_http_server.h"

namespace vy::net {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::RawConnection;
using test::RawHttpServer;
using test::ScriptedAnswer;

using testing::get;

// Writes zeros until the client hangs up.
void endless_zeros(RawConnection& connection) {
  const std::string block(64 * 1024, '\0');
  while (connection.send(block)) {
  }
}

TEST(HttpLimits, RequestsHaveATotalAndALowSpeedLimitByDefault) {
  HttpRequest request;
  EXPECT_EQ(request.total_timeout, kDefaultTotalTimeout);
  ASSERT_TRUE(request.low_speed.has_value());
  EXPECT_EQ(request.low_speed->bytes_per_second, 1u);
  EXPECT_EQ(request.low_speed->window, 60s);
  EXPECT_EQ(kDefaultMaxBodyBytes, 64u * 1024 * 1024);
}

// A declared 10 GB body fails with the limit's error before it is read, in a few megabytes.
TEST(HttpLimits, HugeContentLengthFailsWithTheBodyLimitAndLittleMemory) {
  RawHttpServer server([](RawConnection& connection) {
    if (connection.send("HTTP/1.1 200 OK\r\nContent-Length: 10737418240\r\n\r\n")) {
      endless_zeros(connection);
    }
  });
  std::string error;
  auto growth = test::peak_rss_growth(
      [&] {
        auto response = http_send(get(server.url("/big")));
        if (response) return std::string("succeeded");
        return std::string(http_error_kind_name(response.error().kind)) + "|" +
               response.error().full_text();
      },
      &error);
  ASSERT_TRUE(growth) << error;
  EXPECT_EQ(growth->note, "transport|request or response body error for url (" +
                              server.url("/big") + "): response body larger than 67108864 bytes");
  EXPECT_LE(growth->peak_growth_bytes, 80u << 20);
  std::printf("peak RSS growth for a 10 GB Content-Length: %.1f MB\n",
              static_cast<double>(growth->peak_growth_bytes) / 1e6);
}

TEST(HttpLimits, BodyLimitHoldsWhateverTheFraming) {
  // No length at all: the body ends when the server closes, which it never does.
  RawHttpServer endless([](RawConnection& connection) {
    if (connection.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) endless_zeros(connection);
  });
  auto unbounded = http_send(get(endless.url()), {}, 1 << 20);
  ASSERT_FALSE(unbounded);
  EXPECT_EQ(unbounded.error().kind, HttpErrorKind::Transport);
  EXPECT_EQ(unbounded.error().detail, "response body larger than 1048576 bytes");
  EXPECT_TRUE(unbounded.error().during_body);
  EXPECT_EQ(unbounded.error().status, 200);

  FakeHttpServer server;
  server.answer("GET", "/chunked",
                ScriptedAnswer::chunked(200, test::split_at(std::string(5000, 'c'), {1000, 3000})));
  server.answer("GET", "/whole", ScriptedAnswer::whole(200, std::string(1000, 'w')));
  auto chunked = http_send(get(server.url("/chunked")), {}, 4999);
  ASSERT_FALSE(chunked);
  EXPECT_EQ(chunked.error().detail, "response body larger than 4999 bytes");
  auto chunked_fits = http_send(get(server.url("/chunked")), {}, 5000);
  ASSERT_TRUE(chunked_fits) << chunked_fits.error().full_text();
  EXPECT_EQ(chunked_fits->body, std::string(5000, 'c'));

  auto exact = http_send(get(server.url("/whole")), {}, 1000);
  ASSERT_TRUE(exact) << exact.error().full_text();
  EXPECT_EQ(exact->body.size(), 1000u);
  auto declared_over = http_send(get(server.url("/whole")), {}, 999);
  ASSERT_FALSE(declared_over);
  EXPECT_EQ(declared_over.error().detail, "response body larger than 999 bytes");

  // A stream has no body limit: its consumer decides what to keep.
  std::uint64_t streamed = 0;
  auto stream = http_stream(get(server.url("/chunked")), {}, nullptr, [&](std::string_view chunk) {
    streamed += chunk.size();
    return true;
  });
  ASSERT_TRUE(stream) << stream.error().full_text();
  EXPECT_EQ(streamed, 5000u);
}

TEST(HttpLimits, TricklingServerEndsByTheLowSpeedLimit) {
  auto trickle = [](std::string head, std::string body) {
    return [head, body](RawConnection& connection) {
      for (const std::string* part : {&head, &body}) {
        for (char c : *part) {
          if (!connection.send(std::string_view(&c, 1)) || !connection.pause(60ms)) return;
        }
      }
    };
  };
  struct Case {
    std::string name;
    RawHttpServer::Reply reply;
    bool during_body;
  };
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n";
  std::vector<Case> cases;
  cases.push_back({"trickled head", trickle(head, std::string(400, 'b')), false});
  cases.push_back({"trickled body",
                   [&](RawConnection& connection) {
                     if (connection.send(head)) trickle("", std::string(400, 'b'))(connection);
                   },
                   true});
  for (auto& c : cases) {
    RawHttpServer server(c.reply);
    HttpRequest request = get(server.url("/slow"));
    request.low_speed = LowSpeedLimit{.bytes_per_second = 100, .window = 300ms};
    auto response = http_send(request);
    ASSERT_FALSE(response) << c.name;
    EXPECT_EQ(response.error().kind, HttpErrorKind::Timeout) << c.name;
    EXPECT_EQ(response.error().detail, "response slower than 100 bytes per second over 300 ms")
        << c.name;
    EXPECT_EQ(response.error().during_body, c.during_body) << c.name;
  }
}

TEST(HttpLimits, WaitingForTheFirstByteIsNotSlow) {
  // A server that thinks before it answers falls under the total limit only.
  RawHttpServer server([](RawConnection& connection) {
    if (connection.pause(700ms)) {
      connection.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    }
  });
  HttpRequest request = get(server.url("/think"));
  request.low_speed = LowSpeedLimit{.bytes_per_second = 1000, .window = 100ms};
  auto response = http_send(request);
  ASSERT_TRUE(response) << response.error().full_text();
  EXPECT_EQ(response->body, "ok");
}

TEST(HttpLimits, UnreadableRepliesAreDecodeErrorsWithLibcurlsText) {
  struct Case {
    std::string name;
    std::string reply;
    std::string detail;  // empty: any non-empty text
  };
  std::string many_headers = "HTTP/1.1 200 OK\r\n";
  while (many_headers.size() < (256u << 10) + 1000)
    many_headers += "X-Filler: 0123456789abcdef\r\n";
  const std::vector<Case> cases = {
      {"malformed status line", "HTTX/9.9 200 OK\r\nContent-Length: 2\r\n\r\nok",
       "Received HTTP/0.9 when not allowed"},
      {"no status line at all", "hello\r\n\r\n", "Received HTTP/0.9 when not allowed"},
      {"header line over 100 KB",
       "HTTP/1.1 200 OK\r\nX-Big: " + std::string(101 * 1024, 'a') + "\r\n\r\n", ""},
      {"header line without a colon", "HTTP/1.1 200 OK\r\nNoColonHere\r\n\r\n",
       "Header without colon"},
      {"head without end", many_headers, "response head larger than 262144 bytes"},
  };
  for (const auto& c : cases) {
    RawHttpServer server([&](RawConnection& connection) { connection.send(c.reply); });
    const std::string url = server.url("/odd");
    auto response = http_send(get(url));
    ASSERT_FALSE(response) << c.name;
    const HttpError& error = response.error();
    EXPECT_EQ(error.kind, HttpErrorKind::Decode) << c.name << ": " << error.full_text();
    EXPECT_EQ(error.message(), "error decoding response body for url (" + url + ")") << c.name;
    if (c.detail.empty()) {
      EXPECT_FALSE(error.detail.empty()) << c.name;
    } else {
      EXPECT_EQ(error.detail, c.detail) << c.name;
    }
  }
}

}  // namespace
}  // namespace vy::net
