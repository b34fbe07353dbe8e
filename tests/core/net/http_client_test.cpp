/*
 * Exercises the HTTP client end to end over real loopback sockets. A test scripts answers on a
 * local server, sends through the whole-response or the streaming call, then compares what the
 * caller received with what the server recorded. Failures are told apart by kind, by message and
 * by whether they struck while the body was arriving. Answers are registered before the request
 * that needs them. Tests of time limits and cancellation script a wait far longer than the limit,
 * so a client that ignored it would fail.
 */
#include "core/net/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "loopback_request.h"
#include "support/fake_http_server.h"

namespace vy::net {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::ScriptedAnswer;

using testing::get;

// Records what a streaming call delivers, so tests can check the number and order of callbacks as
// well as the bytes. head_before_body starts true and turns false only when a chunk comes while
// head_calls is still 0, so it also stays true if no chunk comes.
struct Collected {
  int head_calls = 0;
  bool head_before_body = true;
  long status = 0;
  HttpHeaders headers;
  std::string body;
  std::vector<std::string> chunks;
};

// Runs a stream whose callbacks fill out by reference. The body callback returns true each time,
// so the consumer never ends the transfer here; it ends by completion, by an error or through the
// stop token.
std::expected<StreamEnd, HttpError> stream_into(const HttpRequest& request, Collected& out,
                                                std::stop_token stop = {}) {
  return http_stream(
      request, stop,
      [&](long status, const HttpHeaders& headers) {
        ++out.head_calls;
        out.status = status;
        out.headers = headers;
      },
      [&](std::string_view chunk) {
        if (out.head_calls == 0) out.head_before_body = false;
        // chunks keeps the piece boundaries that body loses, which lets a test tell no callback at
        // all from a callback with an empty piece.
        out.chunks.emplace_back(chunk);
        out.body.append(chunk);
        return true;
      });
}

TEST(HttpClient, WholeResponseKeepsStatusHeadersAndBodyOfAnyStatus) {
  FakeHttpServer server;
  server.answer("GET", "/items", ScriptedAnswer::whole(201, "created\n", {{"X-Trace", "abc 1"}}));
  server.answer("GET", "/missing", ScriptedAnswer::json(404, R"({"error":"nope"})"));

  auto created = http_send(get(server.url("/items?page=2&q=a%20b")));
  ASSERT_TRUE(created) << created.error().full_text();
  EXPECT_EQ(created->status, 201);
  EXPECT_EQ(created->body, "created\n");
  // The server sent X-Trace, so this lookup passes only if header names are matched without regard
  // to case.
  EXPECT_EQ(created->header("x-trace"), "abc 1");
  // Seven letters and the line feed make 8 bytes.
  EXPECT_EQ(created->header("Content-Length"), "8");

  auto missing = http_send(get(server.url("/missing")));
  // A 404 is a received response, not an HttpError: the result holds a value, and the caller has
  // to ask is_success() or read the status.
  ASSERT_TRUE(missing) << missing.error().full_text();
  EXPECT_EQ(missing->status, 404);
  EXPECT_FALSE(missing->is_success());
  EXPECT_EQ(missing->body, R"({"error":"nope"})");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/items");
  // The escape %20 arrives unchanged, neither decoded nor escaped a second time.
  EXPECT_EQ(requests[0].query, "page=2&q=a%20b");
  EXPECT_EQ(requests[0].body, "");
}

TEST(HttpClient, JsonBodyIsSentExactlyWithItsContentType) {
  FakeHttpServer server;
  server.answer("POST", "/chat", ScriptedAnswer::json(200, "{}"));
  // ordered_json keeps insertion order, which the byte-for-byte comparison below relies on. The
  // default nlohmann::json sorts its keys and would put n before text.
  nlohmann::ordered_json body = {{"model", "m"}, {"text", "h\xC3\xA9llo \"q\"\n"}, {"n", 0.25}};
  HttpRequest request = get(server.url("/chat"));
  request.method = "POST";
  request.set_header("Authorization", "Bearer t0k\xC3\xA9n");
  request.set_json_body(body);

  auto response = http_send(request);
  ASSERT_TRUE(response) << response.error().full_text();
  ASSERT_EQ(server.request_count(), 1u);
  const auto recorded = server.requests()[0];
  EXPECT_EQ(recorded.method, "POST");
  EXPECT_EQ(recorded.body, R"({"model":"m","text":"h)"
                           "\xC3\xA9"
                           R"(llo \"q\"\n","n":0.25})");
  EXPECT_EQ(recorded.header("Content-Type"), "application/json");
  EXPECT_EQ(recorded.header("Content-Length"), std::to_string(recorded.body.size()));
  EXPECT_EQ(recorded.header("Authorization"), "Bearer t0k\xC3\xA9n");
}

TEST(HttpClient, RawBodyGetsNoInventedContentTypeAndHeadersGoAsGiven) {
  FakeHttpServer server;
  server.answer_any(ScriptedAnswer::whole(204, ""));
  HttpRequest request = get(server.url("/raw"));
  request.method = "PUT";
  // The explicit length keeps the NUL and what follows it; built from the literal alone, the
  // string would end after "a".
  request.body = std::string("a\0b", 3);
  request.headers = {{"X-Tab", "one\ttwo"}, {"X-High", "\xD0\xBF"}};

  auto response = http_send(request);
  ASSERT_TRUE(response) << response.error().full_text();
  EXPECT_EQ(response->status, 204);
  const auto recorded = server.requests().at(0);
  EXPECT_EQ(recorded.method, "PUT");
  EXPECT_EQ(recorded.body, std::string("a\0b", 3));
  // libcurl labels posted data application/x-www-form-urlencoded by default, so the client has to
  // keep that header out when the caller set none.
  EXPECT_FALSE(recorded.header("Content-Type").has_value());
  EXPECT_EQ(recorded.header("X-Tab"), "one\ttwo");
  EXPECT_EQ(recorded.header("X-High"), "\xD0\xBF");
}

TEST(HttpClient, MethodsCarryTheirBodies) {
  FakeHttpServer server;
  server.answer_any(ScriptedAnswer::whole(200, "ok"));
  struct Case {
    std::string method;
    std::string body;
  };
  const std::vector<Case> cases = {{"GET", ""},     {"POST", ""},   {"POST", "x=1"},
                                   {"PATCH", "{}"}, {"DELETE", ""}, {"OPTIONS", ""}};
  for (const auto& c : cases) {
    HttpRequest request = get(server.url("/m"));
    request.method = c.method;
    request.body = c.body;
    auto response = http_send(request);
    ASSERT_TRUE(response) << c.method << ": " << response.error().full_text();
    EXPECT_EQ(response->body, "ok") << c.method;
  }
  // HEAD stays outside the table because its response carries no body, so the loop's check for
  // "ok" can't apply although the server is scripted with it.
  HttpRequest head = get(server.url("/m"));
  head.method = "HEAD";
  auto head_response = http_send(head);
  ASSERT_TRUE(head_response) << head_response.error().full_text();
  EXPECT_EQ(head_response->body, "");

  auto requests = server.requests();
  // The sends run one after another, so the records line up with cases by index, and HEAD accounts
  // for the extra one. The assertion also guards the indexing below.
  ASSERT_EQ(requests.size(), cases.size() + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(requests[i].method, cases[i].method);
    EXPECT_EQ(requests[i].body, cases[i].body) << cases[i].method;
  }
  // An empty POST still says how long its body is (a sign-out sends one).
  EXPECT_EQ(requests[1].header("Content-Length"), "0");
  EXPECT_EQ(requests.back().method, "HEAD");
}

TEST(HttpClient, StreamedBodyCutAtEveryByteReassemblesExactly) {
  const std::string payload = "data: {\"delta\":\"h\xC3\xA9llo\"}\n\ndata: [DONE]\n\n";
  FakeHttpServer server;
  // The payload is 40 bytes long, so cuts 0 to 40 script 41 answers. Cuts 0 and 40 leave one side
  // empty, and cut 18 falls between the two bytes of the accented letter, so a piece can end in
  // the middle of a character.
  for (std::size_t cut = 0; cut <= payload.size(); ++cut) {
    server.answer("POST", "/stream",
                  ScriptedAnswer::chunked(200, test::split_at(payload, {cut}, 1ms),
                                          {{"Content-Type", "text/event-stream"}}));
  }
  // Three pieces as well, with the middle one a single byte.
  server.answer("POST", "/stream",
                ScriptedAnswer::chunked(200, test::split_at(payload, {7, 8}, 5ms)));

  // The 41 single cuts and the three-piece answer make 42 requests, which is payload.size() + 2 in
  // the final count.
  for (std::size_t cut = 0; cut <= payload.size() + 1; ++cut) {
    HttpRequest request = get(server.url("/stream"));
    request.method = "POST";
    request.set_json_text("{}");
    Collected collected;
    auto end = stream_into(request, collected);
    ASSERT_TRUE(end) << "cut " << cut << ": " << end.error().full_text();
    EXPECT_EQ(collected.body, payload) << "cut " << cut;
    EXPECT_EQ(collected.head_calls, 1);
    EXPECT_TRUE(collected.head_before_body);
    EXPECT_EQ(collected.status, 200);
    EXPECT_EQ(end->status, 200);
    // body_bytes counts bytes over the whole stream, so it must be 40 wherever the cut falls.
    EXPECT_EQ(end->body_bytes, payload.size());
    EXPECT_FALSE(end->stopped_by_consumer);
  }
  EXPECT_EQ(server.request_count(), payload.size() + 2);
}

TEST(HttpClient, HeadIsDeliveredForAnEmptyBody) {
  FakeHttpServer server;
  server.answer_any(ScriptedAnswer::whole(204, "", {{"X-Id", "7"}}));
  Collected collected;
  auto end = stream_into(get(server.url("/")), collected);
  ASSERT_TRUE(end) << end.error().full_text();
  // With no chunk to set it off, the head callback still has to run exactly once, or a streaming
  // caller would never learn the status of an empty reply.
  EXPECT_EQ(collected.head_calls, 1);
  EXPECT_EQ(collected.status, 204);
  EXPECT_EQ(find_header(collected.headers, "x-id"), "7");
  EXPECT_TRUE(collected.chunks.empty());
}

TEST(HttpClient, ConsumerCanStopReadingEarly) {
  FakeHttpServer server;
  // The second piece is held back for 20 seconds, so a client that read on after the consumer's
  // refusal would miss the 10 second bound below.
  server.answer_any(ScriptedAnswer::chunked(200, {{0ms, "first"}, {20000ms, "never read"}}));
  std::string seen;
  const auto started = std::chrono::steady_clock::now();
  // Passing nullptr for the head callback is allowed. Returning false ends the stream as a success
  // with stopped_by_consumer set, not as an error.
  auto end = http_stream(get(server.url("/s")), {}, nullptr, [&](std::string_view chunk) {
    seen.append(chunk);
    return false;
  });
  ASSERT_TRUE(end) << end.error().full_text();
  EXPECT_TRUE(end->stopped_by_consumer);
  EXPECT_EQ(seen, "first");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(HttpClient, RedirectIsReturnedAsIsAndNotFollowed) {
  FakeHttpServer server;
  server.answer("GET", "/old", ScriptedAnswer::whole(302, "moved", {{"Location", "/new"}}));
  // The target is scripted too, so following the redirect would work and show up as status 200,
  // another body and a second request.
  server.answer("GET", "/new", ScriptedAnswer::whole(200, "followed"));
  auto response = http_send(get(server.url("/old")));
  ASSERT_TRUE(response) << response.error().full_text();
  EXPECT_EQ(response->status, 302);
  EXPECT_EQ(response->header("Location"), "/new");
  EXPECT_EQ(response->body, "moved");
  EXPECT_EQ(server.request_count(), 1u);
}

TEST(HttpClient, LargeBodyIsSentWithoutExpectContinue) {
  FakeHttpServer server;
  server.answer_any(ScriptedAnswer::whole(200, "ok"));
  HttpRequest request = get(server.url("/upload"));
  request.method = "POST";
  // libcurl adds Expect: 100-continue to large posts on its own, and 3 MiB is enough to trigger
  // it. The single line feed breaks the uniform filling, so a changed line ending or a shifted
  // block would show in the comparison.
  request.body.assign(3 * 1024 * 1024, 'z');
  request.body[12345] = '\n';
  auto response = http_send(request);
  ASSERT_TRUE(response) << response.error().full_text();
  const auto recorded = server.requests().at(0);
  EXPECT_FALSE(recorded.header("Expect").has_value());
  EXPECT_EQ(recorded.body, request.body);
}

TEST(HttpClient, RefusedRequestsSendNothing) {
  FakeHttpServer server;
  // The server would answer a request that slipped out, so it would be recorded and push the count
  // at the end above 1.
  server.answer_any(ScriptedAnswer::whole(200, "ok"));
  struct Case {
    std::string name;
    HttpRequest request;
    // Left empty where the wording is not pinned; kind and message are still checked for such a
    // case.
    std::string detail;
  };
  // Takes a std::string rather than a C string so that a value with a NUL inside keeps its full
  // length on the way into the header.
  auto with_header = [&](std::string value) {
    HttpRequest request = get(server.url("/h"));
    request.headers = {{"Authorization", "Bearer " + std::move(value)}};
    return request;
  };
  HttpRequest bad_method = get(server.url("/"));
  bad_method.method = "GE T";
  HttpRequest bad_name = get(server.url("/"));
  bad_name.headers = {{"X Bad", "v"}};
  const std::vector<Case> cases = {
      {"line break in a header value", with_header("tok\r\nX-Injected: 1"),
       "failed to parse header value"},
      {"trailing line feed", with_header("tok\n"), "failed to parse header value"},
      {"NUL byte", with_header(std::string("t\0k", 3)), "failed to parse header value"},
      {"DEL byte", with_header("t\x7Fk"), "failed to parse header value"},
      {"ftp URL", get("ftp://127.0.0.1:" + std::to_string(server.port()) + "/f"),
       "URL scheme is not allowed"},
      {"file URL", get("file:///etc/hostname"), "URL scheme is not allowed"},
      {"relative URL", get("/just/a/path"), ""},
      {"empty URL", get(""), ""},
      {"line break in the URL", get(server.url("/a\r\nX: y")), ""},
      {"method that is not a token", bad_method, "invalid HTTP method"},
      {"header name that is not a token", bad_name, "invalid HTTP header name"},
  };
  for (const auto& c : cases) {
    auto response = http_send(c.request);
    ASSERT_FALSE(response) << c.name;
    EXPECT_EQ(response.error().kind, HttpErrorKind::InvalidRequest) << c.name;
    if (!c.detail.empty()) {
      EXPECT_EQ(response.error().detail, c.detail) << c.name;
    }
    // The message quotes the URL just as the caller gave it, line break included. Only an empty
    // URL drops the "for url" part.
    EXPECT_EQ(response.error().message(), c.request.url.empty()
                                              ? "builder error"
                                              : "builder error for url (" + c.request.url + ")")
        << c.name;
  }
  // A request sent afterwards is the first the server sees.
  ASSERT_TRUE(http_send(get(server.url("/after"))));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/after");
}

TEST(HttpClient, HttpsIsSpokenToHttpsUrls) {
  // A plain-HTTP server behind an https URL fails the TLS handshake: https is attempted, not
  // refused.
  FakeHttpServer server;
  server.answer_any(ScriptedAnswer::whole(200, "plain"));
  HttpRequest request = get("https://127.0.0.1:" + std::to_string(server.port()) + "/");
  // Keeps a stalled handshake from hanging the test. Running into this limit would be reported as
  // Timeout and so fail the check for Connect.
  request.total_timeout = 5000ms;
  auto response = http_send(request);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::Connect) << response.error().full_text();
}

TEST(HttpClient, ConnectTimeLimitIsATimeout) {
  // A listener whose accept queue is full drops further SYNs, so the next connect hangs.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // sin_port is still 0 from the zero initialisation, so the kernel picks a free port. getsockname
  // then writes that port into address, where the fillers and the request URL read it.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A backlog of 0 asks for the shortest queue and nothing here calls accept, so a few connections
  // are enough to fill it.
  ASSERT_EQ(listen(listener, 0), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, because a filler that finds the queue full would otherwise hang in connect
    // just as the request is meant to.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(fd);
  }
  // Gives the kernel time to finish the fillers' handshakes, so the queue is full before the
  // request tries to connect.
  std::this_thread::sleep_for(50ms);
  HttpRequest request = get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
  request.connect_timeout = 300ms;
  auto response = http_send(request);
  // The sockets are closed before the next assertion because a failing ASSERT returns from the
  // test at once and would leak them.
  for (int fd : fillers) close(fd);
  close(listener);
  ASSERT_FALSE(response);
  // Running out of time while connecting counts as Timeout, whereas an actively refused connection
  // counts as Connect.
  EXPECT_EQ(response.error().kind, HttpErrorKind::Timeout) << response.error().full_text();
  EXPECT_FALSE(response.error().during_body);
}

TEST(HttpClient, RefusedConnectionIsAConnectError) {
  const std::string url = test::refused_url("/gateway/chat");
  auto response = http_send(get(url));
  ASSERT_FALSE(response);
  const HttpError& error = response.error();
  EXPECT_EQ(error.kind, HttpErrorKind::Connect);
  EXPECT_TRUE(error.is_connect());
  EXPECT_FALSE(error.during_body);
  // No response head arrived, so there is no status to report.
  EXPECT_FALSE(error.status.has_value());
  EXPECT_EQ(error.message(), "error sending request for url (" + url + ")");
  EXPECT_FALSE(error.detail.empty());
  // message() names the stage and the URL, detail holds the underlying cause, and full_text()
  // joins them with a colon. to_error() has to carry both texts over, the short one as message()
  // and the joined one as chain_text().
  EXPECT_EQ(error.full_text(), error.message() + ": " + error.detail);
  EXPECT_EQ(error.to_error().chain_text(), error.full_text());
  EXPECT_EQ(error.to_error().message(), error.message());
}

TEST(HttpClient, StalledServerRunsIntoTheTotalTimeLimit) {
  FakeHttpServer server;
  server.answer_any(ScriptedAnswer::stall());
  HttpRequest request = get(server.url("/slow"));
  // The server accepts the connection and then goes silent, so the 300 ms total limit has to end
  // the wait; the longer connect limit must not stretch it.
  request.total_timeout = 300ms;
  request.connect_timeout = 2000ms;
  auto response = http_send(request);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::Timeout) << response.error().full_text();
  EXPECT_TRUE(response.error().is_timeout());
  EXPECT_FALSE(response.error().during_body);
  EXPECT_EQ(response.error().message(), "error sending request for url (" + request.url + ")");
  // The request did reach the server, which sets this timeout apart from one while connecting.
  EXPECT_EQ(server.request_count(), 1u);
}

TEST(HttpClient, TotalTimeLimitCoversAStreamedBody) {
  FakeHttpServer server;
  // The first event goes out at once and the second only after 20 seconds, so the 300 ms limit
  // runs out between them, in the middle of the body.
  server.answer_any(ScriptedAnswer::chunked(200, {{0ms, "data: 1\n\n"}, {20000ms, "data: 2\n\n"}}));
  HttpRequest request = get(server.url("/stream"));
  request.total_timeout = 300ms;
  Collected collected;
  auto end = stream_into(request, collected);
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().kind, HttpErrorKind::Timeout) << end.error().full_text();
  // The head had already arrived, so the error carries its status and the message switches from
  // the sending wording to the body wording. The event delivered before the failure stays with the
  // consumer.
  EXPECT_TRUE(end.error().during_body);
  EXPECT_EQ(end.error().status, 200);
  EXPECT_EQ(end.error().message(), "request or response body error for url (" + request.url + ")");
  EXPECT_EQ(collected.body, "data: 1\n\n");
}

TEST(HttpClient, ConnectionClosedMidBodyIsATransportError) {
  FakeHttpServer server;
  // Only 6 of the 16 body bytes go out before the connection closes. The consumer gets that
  // prefix, but the early end must come back as an error and not pass for a short body.
  server.answer_any(ScriptedAnswer::close_mid_body(200, "0123456789abcdef", 6));
  Collected collected;
  auto end = stream_into(get(server.url("/partial")), collected);
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().kind, HttpErrorKind::Transport) << end.error().full_text();
  EXPECT_TRUE(end.error().during_body);
  EXPECT_EQ(end.error().status, 200);
  EXPECT_EQ(collected.body, "012345");

  // The whole-response call has to fail as well: returning "012345" as a value would hide that the
  // body was cut.
  auto whole = http_send(get(server.url("/partial")));
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error().kind, HttpErrorKind::Transport);
}

TEST(HttpClient, StopTokenCancelsAStreamPromptly) {
  FakeHttpServer server;
  server.answer_any(ScriptedAnswer::chunked(200, {{0ms, "first"}, {30000ms, "late"}}));
  // The order of declarations matters: locals are destroyed in reverse, so canceller joins its
  // thread before the source that thread captures by reference goes away.
  std::stop_source source;
  std::jthread canceller;
  std::string seen;
  const auto started = std::chrono::steady_clock::now();
  auto end = http_stream(get(server.url("/stream")), source.get_token(), nullptr,
                         [&](std::string_view chunk) {
                           seen.append(chunk);
                           // Cancel from another thread while the transfer waits for more body.
                           canceller = std::jthread([&] {
                             // The delay lets this callback return first, so the stop arrives
                             // while the client is idle and has to wake it from its wait.
                             std::this_thread::sleep_for(50ms);
                             source.request_stop();
                           });
                           return true;
                         });
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().kind, HttpErrorKind::Cancelled) << end.error().full_text();
  EXPECT_EQ(seen, "first");
  // The next piece is 30 seconds away, so finishing within 10 shows that the stop ended the wait
  // and not fresh data.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(HttpClient, StopTokenCancelsAWaitForTheHead) {
  FakeHttpServer server;
  server.answer_any(ScriptedAnswer::stall());
  std::stop_source source;
  std::jthread canceller([&] {
    // Holding the stop back until the server has the request aims it at the wait for the head, not
    // at the connect.
    server.wait_for_requests(1);
    source.request_stop();
  });
  auto response = http_send(get(server.url("/stall")), source.get_token());
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::Cancelled);
  EXPECT_FALSE(response.error().during_body);
}

TEST(HttpClient, AlreadyStoppedTokenSendsNothing) {
  FakeHttpServer server;
  server.answer_any(ScriptedAnswer::whole(200, "ok"));
  std::stop_source source;
  source.request_stop();
  auto response = http_send(get(server.url("/")), source.get_token());
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::Cancelled);
  EXPECT_EQ(response.error().message(), "request cancelled for url (" + server.url("/") + ")");
  ASSERT_TRUE(http_send(get(server.url("/after"))));
  // The first recorded path is that of the later request, so the cancelled one never reached the
  // server.
  EXPECT_EQ(server.requests().at(0).path, "/after");
}

TEST(HttpClient, ConcurrentRequestsRunIndependently) {
  FakeHttpServer server;
  server.answer_any(ScriptedAnswer::chunked(200, test::split_at("abcdefgh", {2, 5}, 10ms)));
  // Sized up front and never resized, so each thread can write its own element without a lock and
  // without the references going stale.
  std::vector<std::string> bodies(6);
  {
    // Leaving this inner scope joins the threads, so every body is written before the loop below
    // reads it.
    std::vector<std::jthread> threads;
    for (auto& body : bodies) {
      threads.emplace_back([&] {
        auto response = http_send(get(server.url("/c")));
        // A failed request stores its error text instead, so the mismatch reported later shows the
        // cause.
        body = response ? response->body : response.error().full_text();
      });
    }
  }
  for (const auto& body : bodies) EXPECT_EQ(body, "abcdefgh");
}

}  // namespace
}  // namespace vy::net
