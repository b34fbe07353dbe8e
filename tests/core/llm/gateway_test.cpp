/*
 * Runs GatewayProvider against a scripted local HTTP server and pins the request bodies, the
 * answers, the error texts and the number of requests. A test queues its answers by method and
 * path first, then calls chat or chat_stream, then reads back what the server recorded. Answers
 * for a path are served in the order queued, and the last one is repeated once the queue runs out,
 * so a single queued answer can serve a retry too. Later tests replace the server with peers that
 * drop or refuse connections, or use addresses that fail before a connection is made.
 */
#include "core/llm/gateway.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>

#include "provider_test_support.h"

namespace vy::llm {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using test::FakeHttpServer;
using test::ScriptedAnswer;
using namespace test_support;

static_assert(LlmProvider<GatewayProvider>);

constexpr const char* kToken = "session-token-123";

// Shortens the pause between two attempts so that tests which run into a retry stay fast. The
// other limits keep their defaults.
GatewayLimits quick_limits() {
  GatewayLimits limits;
  limits.retry_pause = 20ms;
  return limits;
}

// GoogleTest builds a new fixture for each test, so queued answers and recorded requests do not
// carry over from one test to the next.
class GatewayTest : public testing::Test {
 protected:
  void SetUp() override { no_proxies(); }

  // The base URL is passed with two trailing slashes, so the tests that compare paths also show
  // that create trims them. The move is needed because *created is an lvalue, and returning it
  // plainly would ask for a copy.
  GatewayProvider provider(GatewayLimits limits = quick_limits(),
                           ProviderKind kind = ProviderKind::DeepSeek) {
    auto created = GatewayProvider::create(server.url("//"), kToken, kind, limits);
    EXPECT_TRUE(created) << created.error().message();
    return std::move(*created);
  }

  std::string stream_url() const { return server.url("/gateway/chat/stream"); }

  FakeHttpServer server;
};

// The text is pasted between the quotes without escaping, so it must hold no quote, backslash or
// control character, or the event would no longer be valid JSON.
std::string delta(std::string_view text) {
  return R"({"type":"delta","delta":")" + std::string(text) + R"("})";
}

// A body that breaks off right after `sent`.
ScriptedAnswer broken_after(const std::string& sent) {
  // The 50 spaces make the full body longer than the part that is sent. The client therefore gets
  // all the bytes of `sent` and then a read error instead of a normal end.
  return ScriptedAnswer::close_mid_body(200, sent + std::string(50, ' '), sent.size());
}

TEST_F(GatewayTest, BodyLeavesOutStreamAndToolChoiceAndLocaleUntilSet) {
  server.answer("POST", "/gateway/chat",
                ScriptedAnswer::json(200, R"({"content":"a","raw":null})"));
  server.answer("POST", "/gateway/chat/stream",
                ScriptedAnswer::whole(200, sse_body({R"({"type":"done"})"})));
  ChatRequest request = simple_request();
  request.temperature = 0.2F;
  request.max_tokens = 8000;
  // The stream flag and the tool choice are set here although the gateway bodies must leave them
  // out. Leaving them unset would let the test pass without showing anything.
  request.stream = true;
  request.tool_choice = "auto";
  request.tools = std::vector<ordered_json>{ordered_json::parse(R"({"type":"function","x":1})")};

  GatewayProvider gateway = provider();
  EXPECT_EQ(gateway.base_url(), server.url());
  ASSERT_TRUE(gateway.chat(request));
  // Setting the locale between the two calls lets one provider show both bodies: the first without
  // the key, the second with "locale" between the model and the messages.
  gateway.set_locale("en");
  // The temporary Deltas lives until the end of the full expression, so the callback stays usable
  // for the whole call.
  ASSERT_TRUE(gateway.chat_stream(request, Deltas().callback()));
  GatewayProvider ollama = provider(quick_limits(), ProviderKind::Ollama);
  ASSERT_TRUE(ollama.chat(simple_request()));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3U);
  // Bodies are compared as text, so the order of the keys counts as well as their values. The
  // float 0.2F must come out as 0.2; widened plainly to a double it would print as
  // 0.200000002980232 or so.
  const std::string tail =
      R"("messages":[{"role":"user","content":"hi"}],"temperature":0.2,"max_tokens":8000,)"
      R"("tools":[{"type":"function","x":1}]})";
  EXPECT_EQ(requests[0].path, "/gateway/chat");
  EXPECT_EQ(requests[0].body, R"({"provider":"deepseek","model":"m",)" + tail);
  EXPECT_EQ(requests[1].path, "/gateway/chat/stream");
  EXPECT_EQ(requests[1].body, R"({"provider":"deepseek","model":"m","locale":"en",)" + tail);
  EXPECT_EQ(requests[2].body,
            R"({"provider":"ollama","model":"m","messages":[{"role":"user","content":"hi"}]})");
  for (const auto& recorded : requests) {
    EXPECT_EQ(recorded.header("Authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(recorded.header("Content-Type"), "application/json");
    // An Expect header would tell the server that the client waits for an interim reply before it
    // sends the body.
    EXPECT_FALSE(recorded.header("Expect"));
  }
}

// A line feed would end the header line early, so the token is refused at construction, before a
// request exists. A tab is the one control character that HTTP allows inside a header value, hence
// the second token passes. The last check shows that trailing slashes go while the path before
// them stays.
TEST(Gateway, TokenWithAControlCharacterFailsConstruction) {
  auto line_feed = GatewayProvider::create("https://g", "tok\n", ProviderKind::DeepSeek);
  ASSERT_FALSE(line_feed);
  EXPECT_EQ(line_feed.error().message(), "failed to parse header value");
  EXPECT_TRUE(GatewayProvider::create("https://g", "a\tb", ProviderKind::DeepSeek));
  EXPECT_EQ(GatewayProvider::create("https://g/p///", "t", ProviderKind::DeepSeek)->base_url(),
            "https://g/p");
}

TEST_F(GatewayTest, WholeAnswersByStatusAndBody) {
  // On an error status a string under "error" becomes the message; otherwise the status and the
  // re-serialized body do, so {"detail": 1} loses its space. The body is parsed first, which is
  // why the HTML page with status 502 gives a decoding error and not a gateway error. On success
  // "raw" must be present but may be null, a null "tool_calls" means no calls, and a call may be
  // an object or a [name, args] pair.
  const struct {
    ScriptedAnswer answer;
    std::string outcome;
  } cases[] = {
      {ScriptedAnswer::json(503, R"({"error":"upstream down","code":1})"), "error: upstream down"},
      {ScriptedAnswer::json(503, R"({"detail": 1})"), R"(error: gateway error 503: {"detail":1})"},
      {ScriptedAnswer::json(429, R"({"error":5})"), R"(error: gateway error 429: {"error":5})"},
      {ScriptedAnswer::json(401, R"("nope")"), R"(error: gateway error 401: "nope")"},
      {ScriptedAnswer::whole(502, "<html>bad</html>", {{"Content-Type", "text/html"}}),
       "error: error decoding response body"},
      {ScriptedAnswer::whole(200, ""), "error: error decoding response body"},
      {ScriptedAnswer::json(200, R"({"content":"x"})"), "error: missing field `raw`"},
      {ScriptedAnswer::json(200, R"({"content":"x","raw":{"b":1,"a":2},"tool_calls":null})"),
       R"(content="x" calls=[] raw={"b":1,"a":2})"},
      {ScriptedAnswer::json(
           200,
           R"({"content":" y ","raw":null,"tool_calls":[{"name":"f","args":{"p":1}},["g",null]]})"),
       R"(content=" y " calls=["f":{"p":1};"g":null;] raw=null)"},
      {ScriptedAnswer::json(200, R"({"content":"x","raw":1,"tool_calls":[{"name":"f"}]})"),
       "error: missing field `args`"},
  };
  // The answers are queued in table order, so the loop that sends the requests must walk the table
  // in the same order to meet the matching outcome.
  for (const auto& c : cases) server.answer("POST", "/gateway/chat", c.answer);
  const GatewayProvider gateway = provider();
  for (const auto& c : cases) {
    auto answer = gateway.chat(simple_request());
    EXPECT_EQ(outcome(answer), c.outcome);
  }
  // One request per row shows that an error status, 429 and 503 included, and an undecodable body
  // are not retried.
  EXPECT_EQ(server.request_count(), std::size(cases));
}

TEST_F(GatewayTest, StreamReplayedAtEveryCutGivesTheSameAnswer) {
  // Between the two real deltas stand events that must add nothing: an empty or numeric delta,
  // unknown or missing types, a [DONE] marker and an array. In the event with two data lines just
  // the first is used, so "second line" is dropped. The done event has no content of its own, so
  // the answer joins the pieces, "Hel" and "lo Мир 😀", to "Hello Мир 😀". The delta after done is
  // not delivered.
  const std::string body = ": hello\n\nevent: message\ndata: " + delta("Hel") + "\n\n" +
                           "data: " + delta("") + "\n\n" +
                           "data: {\"type\":\"delta\",\"delta\":5}\n\n"
                           "data: {\"type\":\"other\",\"delta\":\"x\"}\n\n"
                           "data: {\"type\":7}\n\n"
                           "data: {\"delta\":\"x\"}\n\n"
                           "data: [DONE]\n\n"
                           "data: [\"delta\"]\n\n"
                           "data: " +
                           delta("lo Мир 😀") + "\ndata: " + delta("second line") + "\n\n" +
                           "data: "
                           "{\"type\":\"done\",\"raw\":{\"z\":[1],\"a\":null},\"tool_calls\":[{"
                           "\"name\":\"f\",\"args\":[1]}]}\n\n"
                           "data: " +
                           delta("after") + "\n\n";
  // Each way of cutting the body becomes one chunked answer, so the result must not depend on
  // where a network read happens to end.
  const auto ways = every_cut(body);
  for (const auto& chunks : ways) {
    server.answer("POST", "/gateway/chat/stream", ScriptedAnswer::chunked(200, chunks));
  }
  const GatewayProvider gateway = provider();
  for (std::size_t i = 0; i < ways.size(); ++i) {
    Deltas deltas;
    auto answer = gateway.chat_stream(simple_request(), deltas.callback());
    ASSERT_TRUE(answer) << i << ": " << answer.error().message();
    EXPECT_EQ(deltas.pieces, (std::vector<std::string>{"Hel", "lo Мир 😀"})) << i;
    EXPECT_EQ(describe(*answer), R"(content="Hello Мир 😀" calls=["f":[1];] raw={"z":[1],"a":null})")
        << i;
  }
  // As many requests as ways means that no cut was mistaken for a broken stream, which would have
  // led to a retry or a fall-back.
  EXPECT_EQ(server.request_count(), ways.size());
}

TEST_F(GatewayTest, StreamEndings) {
  // The paths show the policy. An attempt that ends or breaks before text is repeated once, and
  // then the whole answer is asked for. A break after text skips the repeat and goes straight to
  // the whole answer. An error event or error status ends the call at once. A clean end after text
  // counts as success even without done; the unfinished done event in that row has no closing
  // blank line.
  const struct {
    const char* name;
    std::vector<ScriptedAnswer> answers;
    // When the fall-back fails too, the error depends on the stream: a clean end without text
    // reports the fall-back's "quota", while a broken stream reports its own error. The {url} mark
    // stands for the server's address, so the table can hold fixed text.
    std::string outcome;
    std::vector<std::string> pieces;
    std::vector<std::string> paths;
  } cases[] = {
      {"done without content",
       {ScriptedAnswer::whole(200, sse_body({delta("Hel"), delta("lo"), R"({"type":"done"})"}))},
       R"(content="Hello" calls=[] raw=null)",
       {"Hel", "lo"},
       {"/gateway/chat/stream"}},
      {"done with its own content and tool calls that are not a list",
       {ScriptedAnswer::whole(
           200, sse_body({delta("a"),
                          R"({"type":"done","content":"final","raw":[1],"tool_calls":{"x":1}})"}))},
       R"(content="final" calls=[] raw=[1])",
       {"a"},
       {"/gateway/chat/stream"}},
      {"ends after text without done",
       {ScriptedAnswer::whole(200, sse_body({delta("Hi")}) + "data: {\"type\":\"done\"")},
       R"(content="Hi" calls=[] raw=null)",
       {"Hi"},
       {"/gateway/chat/stream"}},
      {"ends twice without text: one whole answer, its error",
       {ScriptedAnswer::whole(200, sse_body({R"({"type":"other"})"})),
        ScriptedAnswer::whole(200, "")},
       "error: quota",
       {},
       {"/gateway/chat/stream", "/gateway/chat/stream", "/gateway/chat"}},
      {"error event without text",
       {ScriptedAnswer::whole(200, sse_body({R"({"type":"error"})", delta("x")}))},
       "error: gateway stream failed",
       {},
       {"/gateway/chat/stream"}},
      {"error event with its text, after a delta",
       {ScriptedAnswer::whole(200,
                              sse_body({delta("x"), R"({"type":"error","error":"too long"})"}))},
       "error: too long",
       {"x"},
       {"/gateway/chat/stream"}},
      {"error status",
       {ScriptedAnswer::whole(500, "internal <b>error</b>")},
       "error: gateway error 500: internal <b>error</b>",
       {},
       {"/gateway/chat/stream"}},
      {"broken after text, failing fall-back",
       {broken_after(sse_body({delta("Hi")}))},
       "error: answer cut off",
       {"Hi"},
       {"/gateway/chat/stream", "/gateway/chat"}},
      {"broken before text twice, failing fall-back: the read error",
       {ScriptedAnswer::close_mid_body(200, std::string(50, ' '), 3)},
       "error: request or response body error for url ({url}/gateway/chat/stream)",
       {},
       {"/gateway/chat/stream", "/gateway/chat/stream", "/gateway/chat"}},
  };
  for (const auto& c : cases) {
    const ScriptedRun run = run_scripted(
        {{"/gateway/chat/stream", c.answers},
         {"/gateway/chat", {ScriptedAnswer::json(503, R"({"error":"quota"})")}}},
        [](const std::string& url, const DeltaCallback& on_delta) {
          return GatewayProvider::create(url, kToken, ProviderKind::DeepSeek, quick_limits())
              ->chat_stream(simple_request(), on_delta);
        });
    EXPECT_EQ(run.outcome, c.outcome) << c.name;
    EXPECT_EQ(run.pieces, c.pieces) << c.name;
    std::vector<std::string> paths;
    for (const auto& request : run.requests) paths.push_back(request.path);
    EXPECT_EQ(paths, c.paths) << c.name;
  }
}

// The whole answer replaces the partial text and is not joined to it: the content is "whole", not
// "Hiwhole". The callback has already delivered "Hi" and gets nothing from the fall-back, so a
// caller must take the final text from the answer.
TEST_F(GatewayTest, BrokenStreamFallsBackToAWholeAnswer) {
  server.answer("POST", "/gateway/chat/stream", broken_after(sse_body({delta("Hi")})));
  server.answer("POST", "/gateway/chat",
                ScriptedAnswer::json(200, R"({"content":"whole","raw":{"r":1}})"));
  Deltas deltas;
  auto answer = provider().chat_stream(simple_request(), deltas.callback());
  ASSERT_TRUE(answer);
  EXPECT_EQ(describe(*answer), R"(content="whole" calls=[] raw={"r":1})");
  EXPECT_EQ(deltas.pieces, std::vector<std::string>{"Hi"});
}

TEST_F(GatewayTest, TimeOutThenSuccessAreAPauseApart) {
  server.answer("POST", "/gateway/chat", ScriptedAnswer::stall());
  server.answer("POST", "/gateway/chat", ScriptedAnswer::json(200, R"({"content":"ok","raw":1})"));
  GatewayLimits limits;  // the default 350 ms pause
  // The limit covers a single send, so the second request starts with a fresh 300 ms. It cuts off
  // the stalled first request, and the pause comes after that.
  limits.total = 300ms;
  auto answer = provider(limits).chat(simple_request());
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(answer->content, "ok");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2U);
  // The requests should arrive about 300 + 350 = 650 ms apart. Checking just for the pause leaves
  // some 300 ms of slack for uneven timing.
  EXPECT_GE(requests[1].arrived - requests[0].arrived, 350ms);
}

TEST_F(GatewayTest, TimeOutTwiceNamesTheKind) {
  server.answer("POST", "/gateway/chat", ScriptedAnswer::stall());
  GatewayLimits limits = quick_limits();
  limits.total = 200ms;
  auto answer = provider(limits).chat(simple_request());
  ASSERT_FALSE(answer);
  // The start of the message is compared; the detail after the last colon is left open.
  EXPECT_TRUE(answer.error().message().starts_with("gateway request timed out for url (" +
                                                   server.url("/gateway/chat") + "): "))
      << answer.error().message();
  EXPECT_EQ(server.request_count(), 2U);
}

TEST(Gateway, PeerDroppingEveryConnectionGetsSixSends) {
  no_proxies();
  LoopbackPeer closing;
  auto gateway =
      GatewayProvider::create(closing.url(), kToken, ProviderKind::DeepSeek, quick_limits());
  ASSERT_TRUE(gateway);
  auto answer = gateway->chat_stream(simple_request(), Deltas().callback());
  ASSERT_FALSE(answer);
  // Two attempts of two sends each, then the whole-answer fall-back's two.
  EXPECT_EQ(closing.connections(), 6U);
  // The last two sends went to the whole-answer path, yet the error names the stream path: the
  // stream's own failure is the one reported.
  EXPECT_TRUE(answer.error().message().starts_with("gateway request could not be sent for url (" +
                                                   closing.url("/gateway/chat/stream") + "): "))
      << answer.error().message();
  // The chain text is searched for the token because it may end up in logs or on screen along with
  // the error.
  EXPECT_EQ(answer.error().chain_text().find(kToken), std::string::npos);
}

TEST(Gateway, RefusedConnectionsNameTheStreamUrl) {
  no_proxies();
  // A refused connection must read "failed to connect", unlike the peer above, which accepts the
  // connection and then drops it.
  const std::string base = test::refused_url();
  auto gateway = GatewayProvider::create(base, kToken, ProviderKind::DeepSeek, quick_limits());
  ASSERT_TRUE(gateway);
  auto answer = gateway->chat_stream(simple_request(), Deltas().callback());
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().message().starts_with("gateway failed to connect for url (" + base +
                                                   "/gateway/chat/stream): "))
      << answer.error().message();
}

TEST(Gateway, UnparsableUrlFailsAtOnceWithoutAPause) {
  GatewayLimits limits;
  // A pause would outlast the test's time limit.
  limits.retry_pause = std::chrono::hours(1);
  // Construction succeeds with this address, since create checks the token but does not parse the
  // URL. The mistake comes to light at the first request.
  auto gateway = GatewayProvider::create("not a url", kToken, ProviderKind::DeepSeek, limits);
  ASSERT_TRUE(gateway);
  auto whole = gateway->chat(simple_request());
  ASSERT_FALSE(whole);
  EXPECT_TRUE(whole.error().message().starts_with(
      "gateway transport failure for url (not a url/gateway/chat): "))
      << whole.error().message();
  auto stream = gateway->chat_stream(simple_request(), Deltas().callback());
  ASSERT_FALSE(stream);
  EXPECT_TRUE(stream.error().message().starts_with(
      "gateway transport failure for url (not a url/gateway/chat/stream): "));
}

TEST(Gateway, TokenIsNotSentOverPlainHttpToAnotherHost) {
  auto gateway = GatewayProvider::create("http://gateway.example", kToken, ProviderKind::DeepSeek);
  ASSERT_TRUE(gateway);
  // Both calls run while the list is built, before the first check. The refusal names the host and
  // comes as an ordinary error from the call, not from create.
  for (const auto& answer : {gateway->chat(simple_request()),
                             gateway->chat_stream(simple_request(), Deltas().callback())}) {
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message(),
              "refusing to send credentials over plain http to gateway.example");
  }
}

TEST_F(GatewayTest, StopTokenEndsAStalledStreamAndNothingFollows) {
  // The first event is sent at once and the done event 60 s later, so a call that ignored the stop
  // would miss the 10 s bound below.
  server.answer("POST", "/gateway/chat/stream",
                ScriptedAnswer::chunked(200, {{0ms, sse_body({delta("Hi")})},
                                              {60s, sse_body({R"({"type":"done"})"})}}));
  StopOnFirstPiece stop;
  auto answer = provider().chat_stream(simple_request(), stop.callback(), stop.token());
  EXPECT_LT(stop.since_stop(), 10s);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(), "request cancelled for url (" + stream_url() + ")");
  // A stream that breaks after text would normally fall back to a whole answer; a cancelled one
  // must not. The 300 ms wait is well over the 20 ms retry pause, so a late request would be
  // noticed.
  EXPECT_FALSE(server.wait_for_requests(2, 300ms));
}

TEST_F(GatewayTest, StopTokenEndsTheRetryPause) {
  std::stop_source stop;
  GatewayLimits limits;
  // With a pause of an hour, the test can end in reasonable time only if the stop request
  // interrupts the wait itself.
  limits.retry_pause = std::chrono::hours(1);
  auto gateway =
      GatewayProvider::create(test::refused_url(), kToken, ProviderKind::DeepSeek, limits);
  ASSERT_TRUE(gateway);
  // The thread is declared after the stop source, so it is joined before the source is destroyed.
  // The 100 ms give the refused connection time to fail and the pause time to begin.
  std::jthread stopper([&] {
    std::this_thread::sleep_for(100ms);
    stop.request_stop();
  });
  auto answer = gateway->chat_stream(simple_request(), Deltas().callback(), stop.get_token());
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().message().starts_with("request cancelled for url ("));
}

}  // namespace
}  // namespace vy::llm
