// The client's bounds against hostile or broken servers: body size, low speed, unreadable heads.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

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
  // Sent in 64 KiB blocks. A failed send is the only way out of the loop, so it relies on the
  // client closing the connection once its limit trips.
  const std::string block(64 * 1024, '\0');
  while (connection.send(block)) {
  }
}

TEST(HttpLimits, RequestsHaveATotalAndALowSpeedLimitByDefault) {
  HttpRequest request;
  EXPECT_EQ(request.total_timeout, kDefaultTotalTimeout);
  ASSERT_TRUE(request.low_speed.has_value());
  // One byte per second over a minute means that, by default, only a nearly silent response counts
  // as slow.
  EXPECT_EQ(request.low_speed->bytes_per_second, 1u);
  EXPECT_EQ(request.low_speed->window, 60s);
  EXPECT_EQ(kDefaultMaxBodyBytes, 64u * 1024 * 1024);
}

// A declared 10 GB body fails with the limit's error before it is read, in a few megabytes.
TEST(HttpLimits, HugeContentLengthFailsWithTheBodyLimitAndLittleMemory) {
  RawHttpServer server([](RawConnection& connection) {
    // The declared length is 10 GiB, 160 times the default cap of 64 MiB, so the header alone is
    // enough to refuse the body.
    if (connection.send("HTTP/1.1 200 OK\r\nContent-Length: 10737418240\r\n\r\n")) {
      endless_zeros(connection);
    }
  });
  std::string error;
  // The callback returns its outcome as text, which comes back as growth->note. Kind and full
  // error text are joined with "|" so that one comparison covers both.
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
  // The bound is 80 MiB, a little above the 64 MiB cap, so reserving memory for the declared
  // length would break it at once.
  EXPECT_LE(growth->peak_growth_bytes, 80u << 20);
  std::printf("peak RSS growth for a 10 GB Content-Length: %.1f MB\n",
              static_cast<double>(growth->peak_growth_bytes) / 1e6);
}

TEST(HttpLimits, BodyLimitHoldsWhateverTheFraming) {
  // No length at all: the body ends when the server closes, which it never does.
  RawHttpServer endless([](RawConnection& connection) {
    if (connection.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) endless_zeros(connection);
  });
  // 1 << 20 is the 1048576 in the error text. With no declared length, the limit can trip only by
  // counting bytes as they arrive, so the error is marked as during the body and carries the
  // status.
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
  // The cuts at 1000 and 3000 make pieces of 1000, 2000 and 2000 bytes. The first two add up to
  // 3000 and fit, so only the last one crosses 4999.
  auto chunked = http_send(get(server.url("/chunked")), {}, 4999);
  ASSERT_FALSE(chunked);
  EXPECT_EQ(chunked.error().detail, "response body larger than 4999 bytes");
  // The limit is inclusive: 5000 bytes under a limit of 5000 succeed, for chunked bodies here and
  // for declared ones below.
  auto chunked_fits = http_send(get(server.url("/chunked")), {}, 5000);
  ASSERT_TRUE(chunked_fits) << chunked_fits.error().full_text();
  EXPECT_EQ(chunked_fits->body, std::string(5000, 'c'));

  auto exact = http_send(get(server.url("/whole")), {}, 1000);
  ASSERT_TRUE(exact) << exact.error().full_text();
  EXPECT_EQ(exact->body.size(), 1000u);
  auto declared_over = http_send(get(server.url("/whole")), {}, 999);
  ASSERT_FALSE(declared_over);
  EXPECT_EQ(declared_over.error().detail, "response body larger than 999 bytes");

  // A stream has its limit too, counted over the pieces it hands on.
  std::uint64_t streamed = 0;
  auto count = [&](std::string_view chunk) {
    streamed += chunk.size();
    return true;
  };
  auto stream = http_stream(get(server.url("/chunked")), {}, nullptr, count, 5000);
  ASSERT_TRUE(stream) << stream.error().full_text();
  EXPECT_EQ(streamed, 5000u);
  // count adds to the same variable in both runs, so it has to start again from 0 before the
  // second stream.
  streamed = 0;
  auto stream_over = http_stream(get(server.url("/chunked")), {}, nullptr, count, 4999);
  ASSERT_FALSE(stream_over);
  EXPECT_EQ(stream_over.error().detail, "response body larger than 4999 bytes");
  // This flag lets a caller tell an oversized body from other Transport errors without comparing
  // text.
  EXPECT_TRUE(stream_over.error().body_too_large);
  // Pieces within the limit may already have been handed on when the stream fails, but the total
  // must not pass the limit, so the piece that crosses it is not delivered whole.
  EXPECT_LE(streamed, 4999u);
}

TEST(HttpLimits, StreamsAreCappedByDefaultAndByTheirCaller) {
  // A declared 10 GB body fails before anything of it reaches the consumer.
  RawHttpServer declared([](RawConnection& connection) {
    if (connection.send("HTTP/1.1 200 OK\r\nContent-Length: 10737418240\r\n\r\n")) {
      endless_zeros(connection);
    }
  });
  bool head_seen = false;
  std::uint64_t streamed = 0;
  // No limit is passed, so the default of 64 MiB applies to streams as it does to whole responses.
  auto huge = http_stream(
      get(declared.url("/big")), {}, [&](long, const HttpHeaders&) { head_seen = true; },
      [&](std::string_view chunk) {
        streamed += chunk.size();
        return true;
      });
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().full_text(), "request or response body error for url (" +
                                          declared.url("/big") +
                                          "): response body larger than 67108864 bytes");
  EXPECT_TRUE(huge.error().body_too_large);
  // The refusal rests on the declared length, so it comes before the head callback, and a consumer
  // never starts on a response that can't be completed.
  EXPECT_FALSE(head_seen);
  EXPECT_EQ(streamed, 0u);

  // An endless body without a length ends at the caller's cap, having handed on no more.
  RawHttpServer endless([](RawConnection& connection) {
    if (connection.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) endless_zeros(connection);
  });
  // streamed is not reset here: the first stream must have left it at 0, so the check at the end
  // counts this stream alone.
  auto capped = http_stream(
      get(endless.url()), {}, nullptr,
      [&](std::string_view chunk) {
        streamed += chunk.size();
        return true;
      },
      1 << 20);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().detail, "response body larger than 1048576 bytes");
  EXPECT_TRUE(capped.error().during_body);
  EXPECT_LE(streamed, 1u << 20);
}

// The whole body's buffer doubles as it grows, but never past the limit.
TEST(HttpLimits, TheBodyBufferNeverGrowsPastItsLimit) {
  FakeHttpServer server;
  std::vector<std::size_t> cuts;
  // A cut every 4096 bytes gives 244 cuts and so 245 pieces, the last one 575 bytes long, which
  // makes the buffer grow many times on its way to the full size.
  for (std::size_t at = 4096; at < 999'999; at += 4096) cuts.push_back(at);
  server.answer("GET", "/chunked",
                ScriptedAnswer::chunked(200, test::split_at(std::string(999'999, 'c'), cuts)));
  auto response = http_send(get(server.url("/chunked")), {}, 1'000'000);
  ASSERT_TRUE(response) << response.error().full_text();
  EXPECT_EQ(response->body.size(), 999'999u);
  // Plain doubling through powers of two would go from 524288 to 1048576 and overshoot the limit,
  // so the last step has to be cut down to it. The body is one byte short of the limit, so it
  // still fits.
  EXPECT_LE(response->body.capacity(), 1'000'000u);
}

// A large body under the 64 MiB cap, with its length declared or chunked, is held once: it is not
// copied into a larger buffer while both live. (Doubling took 64 MiB for a 33 MiB body, when its
// 32 MiB buffer was copied into a 64 MiB one, and 136 MiB for 60 MiB under the sanitizers, which
// keep freed memory.)
TEST(HttpLimits, ALargeBodyIsHeldOnce) {
  constexpr std::size_t kBlock = 64 * 1024, kMiB = 1 << 20;
  const std::string block(kBlock, 'b');
  struct Case {
    std::string name;
    std::size_t mib;
    bool chunked;
  };
  const std::vector<Case> cases = {
      {"60 MiB declared", 60, false}, {"60 MiB chunked", 60, true}, {"33 MiB chunked", 33, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t body_bytes = c.mib * kMiB;
    RawHttpServer server([&](RawConnection& connection) {
      const std::string head =
          c.chunked
              ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
              : "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_bytes) + "\r\n\r\n";
      if (!connection.send(head)) return;
      // Whole MiB are multiples of kBlock, so the loop sends exactly body_bytes: 33 MiB is 528
      // blocks.
      for (std::size_t sent = 0; sent < body_bytes; sent += kBlock) {
        // Chunk sizes are written in hexadecimal, and 10000 there is 65536, the value of kBlock.
        // Changing one means changing the other.
        if (c.chunked && !connection.send("10000\r\n")) return;
        if (!connection.send(block) || (c.chunked && !connection.send("\r\n"))) return;
      }
      // A chunk of size zero ends a chunked body. The result is dropped because nothing is left to
      // send.
      if (c.chunked) (void)connection.send("0\r\n\r\n");
    });
    std::string error;
    auto growth = test::peak_rss_growth(
        [&] {
          auto response = http_send(get(server.url("/large")));
          if (!response) return response.error().full_text();
          const std::string& body = response->body;
          // The content is checked as well as the size, so a growth step that lost or misplaced
          // bytes would show up in the note.
          const bool all_b = std::all_of(body.begin(), body.end(), [](char x) { return x == 'b'; });
          return std::to_string(body.size()) + (all_b ? "" : " with other bytes");
        },
        &error);
    ASSERT_TRUE(growth) << error;
    EXPECT_EQ(growth->note, std::to_string(body_bytes));
    // The allowance of 24 MiB is tight enough to catch a doubled buffer: for the 33 MiB body the
    // bound is 57 MiB, below the 64 MiB that doubling needs.
    EXPECT_LE(growth->peak_growth_bytes, body_bytes + 24 * kMiB);
    std::printf("peak RSS growth for a %s body: %.1f MiB\n", c.name.c_str(),
                static_cast<double>(growth->peak_growth_bytes) / kMiB);
  }
}

// A head too large to keep, whether libcurl refuses its line or the head never ends, is neither a
// body error nor libcurl's "Out of memory".
TEST(HttpLimits, AHeadTooLargeIsReportedAsSuch) {
  // Each filler line is only 28 bytes, far from the limit on a single line, so this case depends
  // on the size of the head as a whole. No blank line is added, so the head never ends.
  std::string many_headers = "HTTP/1.1 200 OK\r\n";
  while (many_headers.size() < (256u << 10) + 1000)
    many_headers += "X-Filler: 0123456789abcdef\r\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a 1 MB header line",
       "HTTP/1.1 200 OK\r\nX-Big: " + std::string(1 << 20, 'a') + "\r\n\r\nok"},
      {"a header line just over libcurl's 100 KB",
       "HTTP/1.1 200 OK\r\nX-Big: " + std::string(101 * 1024, 'a') + "\r\n\r\n"},
      {"a head without end", many_headers},
  };
  for (const auto& [name, reply] : cases) {
    SCOPED_TRACE(name);
    RawHttpServer server([&](RawConnection& connection) { connection.send(reply); });
    const std::string url = server.url("/head");
    for (bool streamed : {false, true}) {
      // Declared outside the branches so that the whole-response and the streaming call go through
      // the same checks and have to report the failure alike.
      HttpError error;
      if (streamed) {
        auto end = http_stream(get(url), {}, nullptr, [](std::string_view) { return true; });
        ASSERT_FALSE(end);
        error = end.error();
      } else {
        auto response = http_send(get(url));
        ASSERT_FALSE(response);
        error = response.error();
      }
      EXPECT_EQ(error.kind, HttpErrorKind::Transport);
      EXPECT_EQ(error.full_text(),
                "error sending request for url (" + url + "): response head too large");
      // The failure comes before any body, so neither body flag may be set and the message keeps
      // the sending wording, even though the cause is a size limit.
      EXPECT_FALSE(error.during_body);
      EXPECT_FALSE(error.body_too_large);
    }
  }
}

TEST(HttpLimits, TricklingServerEndsByTheLowSpeedLimit) {
  // Returns a reply that sends one byte and then pauses 60 ms, which is about 16 bytes per second.
  // The strings are captured by copy, so the reply stays usable after the arguments are gone.
  auto trickle = [](std::string head, std::string body) {
    return [head, body](RawConnection& connection) {
      for (const std::string* part : {&head, &body}) {
        for (char c : *part) {
          // Either call returning false ends the reply, so it does not go on after the client has
          // given up.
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
                     // The head goes out in one piece, so the slowness starts in the body and the
                     // error has to say so.
                     if (connection.send(head)) trickle("", std::string(400, 'b'))(connection);
                   },
                   true});
  for (auto& c : cases) {
    RawHttpServer server(c.reply);
    HttpRequest request = get(server.url("/slow"));
    // At 60 ms a byte, about 5 bytes arrive in a 300 ms window where 100 bytes per second would
    // ask for 30. Without the limit, the 400-byte body alone would take some 24 seconds.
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
    // The 700 ms of silence span seven of the 100 ms windows set below. The request succeeds only
    // if the speed is not judged until the response has begun.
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
    std::string detail;
  };
  // libcurl takes a reply without a recognisable status line for HTTP/0.9, which has no head at
  // all, and refuses it. That is why the first two cases share one text.
  const std::vector<Case> cases = {
      {"malformed status line", "HTTX/9.9 200 OK\r\nContent-Length: 2\r\n\r\nok",
       "Received HTTP/0.9 when not allowed"},
      {"no status line at all", "hello\r\n\r\n", "Received HTTP/0.9 when not allowed"},
      {"header line without a colon", "HTTP/1.1 200 OK\r\nNoColonHere\r\n\r\n",
       "Header without colon"},
  };
  for (const auto& c : cases) {
    RawHttpServer server([&](RawConnection& connection) { connection.send(c.reply); });
    const std::string url = server.url("/odd");
    auto response = http_send(get(url));
    ASSERT_FALSE(response) << c.name;
    const HttpError& error = response.error();
    EXPECT_EQ(error.kind, HttpErrorKind::Decode) << c.name << ": " << error.full_text();
    // A head that can't be parsed uses the same decoding message, although it speaks of the body;
    // the detail tells what was wrong.
    EXPECT_EQ(error.message(), "error decoding response body for url (" + url + ")") << c.name;
    // The detail is libcurl's own wording, so a release that rephrases it would need these strings
    // updated.
    EXPECT_EQ(error.detail, c.detail) << c.name;
  }
}

}  // namespace
}  // namespace vy::net
