/*
 * Drives DeepSeekProvider against scripted local servers and checks both what it sends and what it
 * makes of the answers. A test queues answers for /chat/completions and the server hands them out
 * in order, so the number and bodies of the requests tell which path a call took. A whole-answer
 * call sends one request. A streamed call hands text pieces to a callback; when its stream breaks
 * before any text it streams once more, and after text, or a second break, it asks for the whole
 * answer. The last tests cover limits, cancelling, plain http and the environment variables.
 */
#include "core/llm/deepseek.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include "core/llm/exchange_failure.h"
#include "provider_test_support.h"
#include "support/scoped_env.h"

namespace vy::llm {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using test::FakeHttpServer;
using test::ScriptedAnswer;
using namespace test_support;

// Fails the build, not a test, when the provider no longer fits the LlmProvider concept.
static_assert(LlmProvider<DeepSeekProvider>);

// The error checks search for this text, so no scripted body may contain it.
constexpr const char* kKey = "sk-secret-key";

// Each test gets a server of its own, so queued answers and request counts start from nothing.
class DeepSeekTest : public testing::Test {
 protected:
  void SetUp() override { no_proxies(); }

  // The three trailing slashes are deliberate: requests reach the scripted path just because
  // create trims them from the base URL.
  DeepSeekProvider provider(HttpLimits limits = {}) {
    auto created = DeepSeekProvider::create(server.url("///"), kKey, limits);
    EXPECT_TRUE(created) << created.error().message();
    return std::move(*created);
  }

  FakeHttpServer server;
};

// Gives the JSON of one event with a single choice. The caller adds the "data: " prefix and the
// blank line that ends the event.
std::string chunk_event(std::string_view delta_json) {
  return R"({"choices":[{"index":0,"delta":)" + std::string(delta_json) + "}]}";
}

TEST_F(DeepSeekTest, WholeRequestGoesUnchangedWithItsHeaders) {
  server.answer("POST", "/chat/completions",
                ScriptedAnswer::json(200, R"({"choices":[{"message":{"content":"ok"}}]})"));
  ChatRequest request = simple_request();
  request.temperature = 0.2F;
  request.tools = std::vector<ordered_json>{ordered_json::parse(R"({"type":"function"})")};
  // A JSON null is a set value, so it must reach the wire as "tool_choice":null.
  request.tool_choice = nullptr;
  auto answer = provider().chat(request);
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(answer->content, "ok");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].path, "/chat/completions");
  EXPECT_EQ(requests[0].body,
            R"({"model":"m","messages":[{"role":"user","content":"hi"}],"temperature":0.2,)"
            R"("tools":[{"type":"function"}],"tool_choice":null})");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("Authorization"), std::string("Bearer ") + kKey);
  // The request must not carry an Expect header, with which a client waits for the server's leave
  // before it sends the body.
  EXPECT_FALSE(requests[0].header("Expect"));
}

// Uses a raw peer in place of the fake server, so that the header is compared as sent, with the
// space that ends "Bearer ".
TEST(DeepSeek, EmptyKeySendsBearerAloneAndNeverExpect) {
  no_proxies();
  LoopbackPeer peer(raw_http_answer(200, R"({"choices":[]})"));
  auto provider = DeepSeekProvider::create(peer.url(), "");
  ASSERT_TRUE(provider);
  // A 2 MiB body, because HTTP clients that add Expect: 100-continue by themselves do so for large
  // bodies.
  ChatRequest request = simple_request(std::string(2 * 1024 * 1024, 'x'));
  ASSERT_TRUE(provider->chat(request));
  const auto requests = peer.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(raw_header(requests[0], "Authorization"), "Bearer ");
  EXPECT_FALSE(raw_header(requests[0], "Expect"));
}

TEST(DeepSeek, ConstructionChecksTheKeyAndTrimsTheBaseUrl) {
  // A line break would end the header early, so the key is refused at construction, before any
  // request. A tab and non-ASCII bytes are accepted.
  auto bad = DeepSeekProvider::create("https://h", "k\n");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "failed to parse header value");
  EXPECT_TRUE(DeepSeekProvider::create("https://h", "a\tb"));
  EXPECT_TRUE(DeepSeekProvider::create("https://h", "\xC3\xA9"));
  EXPECT_EQ(DeepSeekProvider::create("https://h///", "k")->base_url(), "https://h");
  EXPECT_EQ(DeepSeekProvider::create("", "k")->base_url(), "");
  EXPECT_EQ(kDeepSeekDefaultBaseUrl.size(), 24U);
}

// The body is parsed before the status is judged. A 401 with JSON gives the status and the body
// rewritten without its spaces, while a 502 with HTML or an empty 500 gives a decoding error that
// does not mention the status.
TEST_F(DeepSeekTest, WholeAnswersByStatusAndBody) {
  // The content comes from the first choice, yet the later ones are parsed too: a second message
  // of 5 fails the whole answer. A null first message gives empty content and does not pass the
  // turn to the second choice. Content of blanks alone becomes empty, but " a " keeps its spaces.
  // Tool arguments that are not JSON stay as text.
  const struct {
    ScriptedAnswer answer;
    std::string outcome;  // "error: …" or describe() of the answer
  } cases[] = {
      {ScriptedAnswer::json(401, "{ \"error\" : { \"message\" : \"bad\" } }"),
       R"(error: deepseek error 401: {"error":{"message":"bad"}})"},
      {ScriptedAnswer::whole(502, "<html>bad gateway</html>", {{"Content-Type", "text/html"}}),
       "error: error decoding response body"},
      {ScriptedAnswer::whole(200, ""), "error: error decoding response body"},
      {ScriptedAnswer::whole(500, ""), "error: error decoding response body"},
      {ScriptedAnswer::json(200, R"({})"), "error: missing field `choices`"},
      {ScriptedAnswer::json(200, R"({"choices":[],"id":"x"})"),
       R"(content="" calls=[] raw={"choices":[],"id":"x"})"},
      {ScriptedAnswer::json(200, R"({"choices":[{"message":{"content":"   "}}]})"),
       R"(content="" calls=[] raw={"choices":[{"message":{"content":"   "}}]})"},
      {ScriptedAnswer::json(200, R"({"choices":[{"message":{"content":" a "}},{"message":5}]})"),
       "error: invalid type: integer `5`, expected struct OpenAiMessage"},
      {ScriptedAnswer::json(200, R"({"choices":[{"message":{"content":" a "}},{}]})"),
       R"(content=" a " calls=[] raw={"choices":[{"message":{"content":" a "}},{}]})"},
      {ScriptedAnswer::json(200, R"({"choices":[{"message":null},{"message":{"content":"b"}}]})"),
       R"(content="" calls=[] raw={"choices":[{"message":null},{"message":{"content":"b"}}]})"},
      {ScriptedAnswer::json(
           200,
           R"({"choices":[{"message":{"content":null,"reasoning_content":"r","tool_calls":[)"
           R"({"id":"1","type":"function","function":{"name":" f ","arguments":"{\"b\":1,\"a\":2}"}},)"
           R"({"function":{"name":"g","arguments":"not json"}},{"function":{"name":"","arguments":""}}]}}]})"),
       R"(content="" calls=[" f ":{"b":1,"a":2};"g":"not json";"":"";] raw={"choices":[{"message":)"
       R"({"content":null,"reasoning_content":"r","tool_calls":[{"id":"1","type":"function",)"
       R"("function":{"name":" f ","arguments":"{\"b\":1,\"a\":2}"}},{"function":{"name":"g",)"
       R"("arguments":"not json"}},{"function":{"name":"","arguments":""}}]}}]})"},
  };
  // The whole queue is filled before the first call, so the loop below must go through the cases
  // in this same order.
  for (const auto& c : cases) server.answer("POST", "/chat/completions", c.answer);
  const DeepSeekProvider deepseek = provider();
  for (const auto& c : cases) {
    auto answer = deepseek.chat(simple_request());
    EXPECT_EQ(outcome(answer), c.outcome);
    if (!answer) {
      // No link of the error chain may show the key, since such texts can end up in logs or on
      // screen.
      EXPECT_EQ(answer.error().chain_text().find(kKey), std::string::npos);
    }
  }
  // One request per case: a whole-answer call does not try again, whatever the failure.
  EXPECT_EQ(server.request_count(), std::size(cases));
}

TEST_F(DeepSeekTest, StreamReplayedAtEveryCutGivesTheSameAnswer) {
  // Mixes what a reader of event streams must cope with: a comment line, an event name, multi-byte
  // text, an empty piece, two data lines in one event, tool calls in parts and out of index order,
  // and an event after the end marker.
  const std::string body =
      ": keep-alive\n\n"
      "event: chunk\ndata: " +
      chunk_event(R"({"role":"assistant","reasoning_content":"Ду"})") +
      "\n\n"
      "data: " +
      chunk_event(R"({"content":"Привет"})") +
      "\n\n"
      "data: " +
      chunk_event(R"({"content":""})") +
      "\n\n"
      "data: " +
      chunk_event(R"({"content":" 😀"})") + "\ndata: " + chunk_event(R"({"content":"ignored"})") +
      "\n\n"
      "data: " +
      chunk_event(R"({"tool_calls":[{"index":1,"function":{"name":" b ","arguments":"[1"}}]})") +
      "\n\n"
      "data: " +
      chunk_event(
          R"({"tool_calls":[{"index":0,"id":"x","function":{"name":"a","arguments":""}}]})") +
      "\n\n"
      "data: " +
      chunk_event(
          R"({"tool_calls":[{"index":1,"function":{"arguments":"]"}},{"index":2,"function":{"name":"  "}}]})") +
      "\n\n"
      "data: [DONE]\n\n"
      "data: " +
      chunk_event(R"({"content":"after"})") + "\n\n";
  // The same bytes divided into chunks in different ways; where a chunk ends must not change the
  // result.
  const auto ways = every_cut(body);
  for (const auto& chunks : ways) {
    server.answer("POST", "/chat/completions", ScriptedAnswer::chunked(200, chunks));
  }
  const DeepSeekProvider deepseek = provider();
  std::optional<std::string> first;
  for (std::size_t i = 0; i < ways.size(); ++i) {
    Deltas deltas;
    auto answer = deepseek.chat_stream(simple_request(), deltas.callback());
    ASSERT_TRUE(answer) << i << ": " << answer.error().message();
    // Reasoning text and the empty piece are not handed on. Of the event with two data lines just
    // the first counts, and "after" comes too late, behind [DONE].
    EXPECT_EQ(deltas.pieces, (std::vector<std::string>{"Привет", " 😀"})) << i;
    EXPECT_EQ(answer->content, "Привет 😀");
    // Indexes 0, 1 and 2 appear in the stream, but the call at index 2 has a name of blanks and is
    // dropped. The rest are ordered by index, not by arrival, so "a" comes before "b".
    ASSERT_EQ(answer->tool_calls.size(), 2U) << i;
    // Empty arguments do not fail the answer: the call keeps the raw text together with the
    // parser's message.
    EXPECT_EQ(answer->tool_calls[0],
              (ToolCall{"a", "", "EOF while parsing a value at line 1 column 0"}));
    // The parts "[1" and "]" are joined before parsing, and the name " b " loses its spaces, which
    // a whole answer would keep.
    EXPECT_EQ(answer->tool_calls[1], (ToolCall{"b", ordered_json::parse("[1]")}));
    ASSERT_TRUE(answer->raw.value().is_array());
    // Seven events were read: one with reasoning, three with content and three with tool calls.
    // The comment line, [DONE] and what follows it are not counted.
    EXPECT_EQ(answer->raw.value().size(), 7U);
    EXPECT_EQ(answer->raw.value()[0]["choices"][0]["delta"]["reasoning_content"], "Ду");
    // The first division sets the full description that each later one must repeat, which also
    // covers the raw events.
    if (!first) first = describe(*answer);
    EXPECT_EQ(describe(*answer), *first) << i;
  }
  EXPECT_EQ(server.request_count(), ways.size());
  // The streamed copy asks for events; nothing else of the request changes.
  EXPECT_EQ(server.requests()[0].body,
            R"({"model":"m","messages":[{"role":"user","content":"hi"}],"stream":true})");
}

// A stream that ends without its end marker is a cut answer: after some text the whole-answer
// call's answer, or when that fails too the cut with its cause; before any text a second attempt
// first. An event that cannot be read fails the call with that cause, with no fall-back.
TEST_F(DeepSeekTest, AStreamWithoutItsEndMarkerIsCutAndAnUnreadableEventFails) {
  const std::string text = "data: " + chunk_event(R"({"content":"x"})") + "\n\n";
  // First call: one piece of text, then an event that is never finished. Text has been handed
  // over, so no second stream is tried, and the 500 below makes the fall-back fail.
  server.answer("POST", "/chat/completions",
                ScriptedAnswer::chunked(200, {{0ms, text + "data: {\"partial"}}));
  server.answer("POST", "/chat/completions", ScriptedAnswer::json(500, "{}"));
  // Second call: two empty streams use up both attempts, then the whole answer succeeds.
  server.answer("POST", "/chat/completions", ScriptedAnswer::whole(200, ""));
  server.answer("POST", "/chat/completions", ScriptedAnswer::whole(200, ""));
  server.answer("POST", "/chat/completions",
                ScriptedAnswer::json(200, R"({"choices":[{"message":{"content":"whole"}}]})"));
  // Third call: good text stands on both sides of an event with broken JSON. A single "x" in the
  // pieces shows that reading ends at the bad event.
  server.answer("POST", "/chat/completions",
                ScriptedAnswer::whole(200, text + "data: {\"choices\":[\n\n" + text));
  const DeepSeekProvider deepseek = provider();
  Deltas deltas;
  auto cut = deepseek.chat_stream(simple_request(), deltas.callback());
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().message(), std::string(kAnswerCutOff));
  EXPECT_EQ(exchange_cause(cut.error()), kClosedEarly);
  EXPECT_EQ(deltas.pieces, std::vector<std::string>{"x"});
  auto empty = deepseek.chat_stream(simple_request(), Deltas().callback());
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_EQ(empty->content, "whole");
  // Two requests from the first call and three from the second.
  EXPECT_EQ(server.request_count(), 5U);
  Deltas read;
  auto unreadable = deepseek.chat_stream(simple_request(), read.callback());
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().message(), std::string(kAnswerCutOff));
  EXPECT_EQ(exchange_cause(unreadable.error()), kUnreadable);
  EXPECT_EQ(read.pieces, std::vector<std::string>{"x"});
  // The unreadable event cost one request, the sixth. The short wait gives a wrongly sent seventh
  // time to arrive.
  EXPECT_FALSE(server.wait_for_requests(7, 200ms));
}

// An error status is an answer, not a broken stream, so neither a second attempt nor the fall-back
// follows. The body is quoted as received, spaces included, where a whole-answer call would
// rewrite it.
TEST_F(DeepSeekTest, StreamErrorStatusFailsAtOnceWithTheBodyText) {
  server.answer("POST", "/chat/completions",
                ScriptedAnswer::json(401, "{ \"error\": \"bad key\" }"));
  auto answer = provider().chat_stream(simple_request(), Deltas().callback());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(), "deepseek error 401: { \"error\": \"bad key\" }");
  EXPECT_FALSE(server.wait_for_requests(2, 200ms));
}

// A stream that breaks: its Content-Length promises more than is sent.
ScriptedAnswer broken_stream(const std::string& sent) {
  // Promises 64 bytes more than it sends: with 100 bytes of events the length says 164 and the
  // connection closes after 100. The client can thus tell the break from a normal end.
  return ScriptedAnswer::close_mid_body(200, sent + std::string(64, ' '), sent.size());
}

TEST(DeepSeek, RetriesAndFallBacks) {
  no_proxies();
  const std::string text_event = "data: " + chunk_event(R"({"content":"Hi"})") + "\n\n";
  // A delta with a role but no content is not text, so a break after it still allows the second
  // stream.
  const std::string no_text = "data: " + chunk_event(R"({"role":"assistant"})") + "\n\n";
  const std::string whole_ok = R"({"choices":[{"message":{"content":"whole"}}]})";
  const std::string streamed =
      R"({"model":"m","messages":[{"role":"user","content":"hi"}],"stream":true})";
  // The fall-back sends the request as the caller gave it, so here it has no stream field at all.
  const std::string callers = R"({"model":"m","messages":[{"role":"user","content":"hi"}]})";
  // Each row gives the server's answers in order and what must come of them. Before any text the
  // stream may be repeated unseen; after text a new stream would hand the same pieces over again,
  // so the whole answer is asked for at once. If that fails as well, the error is the stream's own
  // before text and "answer cut off" after it. The server's address appears as {url} in the
  // outcome.
  const struct {
    const char* name;
    std::vector<ScriptedAnswer> answers;
    std::string outcome;
    std::vector<std::string> pieces;
    std::vector<std::string> bodies;
  } cases[] = {
      {"break before text twice, whole answer",
       {broken_stream(no_text), broken_stream(""), ScriptedAnswer::json(200, whole_ok)},
       R"(content="whole" calls=[] raw={"choices":[{"message":{"content":"whole"}}]})",
       {},
       {streamed, streamed, callers}},
      {"break before text twice, failing whole answer",
       {broken_stream(no_text), broken_stream(no_text), ScriptedAnswer::json(500, "{}")},
       "error: request or response body error for url ({url}/chat/completions)",
       {},
       {streamed, streamed, callers}},
      {"break after text, whole answer",
       {broken_stream(text_event), ScriptedAnswer::json(200, whole_ok)},
       R"(content="whole" calls=[] raw={"choices":[{"message":{"content":"whole"}}]})",
       {"Hi"},
       {streamed, callers}},
      {"break after text, failing whole answer",
       {broken_stream(text_event), ScriptedAnswer::whole(503, "<html>")},
       "error: answer cut off",
       {"Hi"},
       {streamed, callers}},
      {"break before text, then a whole stream",
       {broken_stream(""), ScriptedAnswer::whole(200, text_event + "data: [DONE]\n\n")},
       R"(content="Hi" calls=[] raw=[{"choices":[{"index":0,"delta":{"content":"Hi"}}]}])",
       {"Hi"},
       {streamed, streamed}},
  };
  for (const auto& c : cases) {
    // Each row runs by itself, so its requests hold nothing from the row before.
    const ScriptedRun run = run_scripted({{"/chat/completions", c.answers}},
                                         [](const std::string& url, const DeltaCallback& on_delta) {
                                           return DeepSeekProvider::create(url, kKey)->chat_stream(
                                               simple_request(), on_delta);
                                         });
    EXPECT_EQ(run.outcome, c.outcome) << c.name;
    EXPECT_EQ(run.pieces, c.pieces) << c.name;
    std::vector<std::string> bodies;
    // The bodies show both the number of attempts and their kind, since a streamed request differs
    // from the fall-back by its stream field.
    for (const auto& request : run.requests) bodies.push_back(request.body);
    EXPECT_EQ(bodies, c.bodies) << c.name;
  }
}

// A stream cut after text whose fall-back fails too: the error says the answer was cut and keeps
// why in a phrase a caller can word; the fall-back's own failure is not the cause.
TEST_F(DeepSeekTest, ACutAnswerWhoseFallBackFailsNamesTheBreakAsItsCause) {
  server.answer("POST", "/chat/completions",
                broken_stream("data: " + chunk_event(R"({"content":"Hi"})") + "\n\n"));
  // The fall-back's HTML body fails to decode; that failure must not appear in the chain checked
  // below.
  server.answer("POST", "/chat/completions", ScriptedAnswer::whole(503, "<html>"));
  Deltas deltas;
  auto answer = provider().chat_stream(simple_request(), deltas.callback());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(), kAnswerCutOff);
  // The chain has three links: the cut, the failed read with its URL, and the phrase for why it
  // failed. exchange_cause, called on the outermost error, must find that last phrase.
  const Error* stream = answer.error().cause();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->message(),
            "request or response body error for url (" + server.url("/chat/completions") + ")");
  ASSERT_NE(stream->cause(), nullptr);
  EXPECT_EQ(stream->cause()->message(), kClosedEarly);
  EXPECT_EQ(exchange_cause(answer.error()), kClosedEarly);
  EXPECT_EQ(deltas.pieces, std::vector<std::string>{"Hi"});
}

TEST_F(DeepSeekTest, FallBackKeepsTheCallersStreamFlag) {
  server.answer("POST", "/chat/completions",
                broken_stream("data: " + chunk_event(R"({"content":"Hi"})") + "\n\n"));
  server.answer("POST", "/chat/completions", ScriptedAnswer::json(200, R"({"choices":[]})"));
  ChatRequest request = simple_request();
  // An explicit false differs from an unset flag: the streamed attempt overrides it with true, and
  // the fall-back must send the false again.
  request.stream = false;
  ASSERT_TRUE(provider().chat_stream(request, Deltas().callback()));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_NE(requests[0].body.find(R"("stream":true)"), std::string::npos);
  EXPECT_NE(requests[1].body.find(R"("stream":false)"), std::string::npos);
}

TEST(DeepSeek, SendFailureEndsTheStreamAtOnce) {
  no_proxies();
  // The peer has no answer to give, so the exchange fails before any response begins.
  LoopbackPeer closing;
  auto deepseek = DeepSeekProvider::create(closing.url(), kKey);
  ASSERT_TRUE(deepseek);
  auto answer = deepseek->chat_stream(simple_request(), Deltas().callback());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(),
            "error sending request for url (" + closing.url("/chat/completions") + ")");
  // A failure to send is not a broken stream: a second connection would mean a retry or a
  // fall-back.
  EXPECT_EQ(closing.connections(), 1U);

  auto refused = DeepSeekProvider::create(test::refused_url(), kKey);
  // With nobody listening the call fails the same way. Just the start of the message is compared,
  // which leaves the port open.
  auto connect = refused->chat_stream(simple_request(), Deltas().callback());
  ASSERT_FALSE(connect);
  EXPECT_TRUE(
      connect.error().message().starts_with("error sending request for url (http://127.0.0.1:"));
}

TEST_F(DeepSeekTest, TotalTimeLimitWhileStreamingIsAReadFailure) {
  const std::string text_event = "data: " + chunk_event(R"({"content":"Hi"})") + "\n\n";
  // The second chunk is due after 10 s, far past the 300 ms limit, so the limit strikes while the
  // stream is being read and after "Hi" was handed over.
  server.answer("POST", "/chat/completions",
                ScriptedAnswer::chunked(200, {{0ms, text_event}, {10s, text_event}}));
  server.answer("POST", "/chat/completions", ScriptedAnswer::json(200, R"({"choices":[]})"));
  HttpLimits limits;
  // The first request uses up this time and the fall-back still succeeds, so the limit counts for
  // each request and not for the whole call.
  limits.total = 300ms;
  auto answer = provider(limits).chat_stream(simple_request(), Deltas().callback());
  ASSERT_TRUE(answer) << answer.error().message();
  // The fall-back answered, with no choice.
  EXPECT_EQ(answer->content, "");
  // Text came before the break, so there is one stream and one fall-back, with no second stream.
  EXPECT_EQ(server.request_count(), 2U);
}

// A stream is read only up to the provider's cap; the whole answer then follows.
TEST_F(DeepSeekTest, AStreamOverItsCapEndsThereAndFallsBack) {
  const std::string event = "data: " + chunk_event(R"({"content":"x"})") + "\n\n";
  // About 200 KiB of valid events against a cap of 64 KiB, so it is the cap that ends the reading
  // and not a fault in the data.
  std::string body;
  while (body.size() < 200 * 1024) body += event;
  server.answer("POST", "/chat/completions", ScriptedAnswer::chunked(200, {{0ms, body}}));
  server.answer("POST", "/chat/completions",
                ScriptedAnswer::json(200, R"({"choices":[{"message":{"content":"whole"}}]})"));
  HttpLimits limits;
  limits.max_stream_bytes = 64 * 1024;
  Deltas deltas;
  auto answer = provider(limits).chat_stream(simple_request(), deltas.callback());
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(answer->content, "whole");
  EXPECT_EQ(server.request_count(), 2U);
  // Counts the bytes behind the pieces handed on. An event is 57 bytes long, so 65536 bytes hold
  // at most 1149 whole events.
  EXPECT_LE(deltas.pieces.size() * event.size(), limits.max_stream_bytes);
}

TEST_F(DeepSeekTest, StopTokenEndsAStalledStreamAndNothingFollows) {
  // One piece arrives at once, then the server is silent for 60 s, which leaves the call waiting
  // in a read when the stop is asked for.
  server.answer(
      "POST", "/chat/completions",
      ScriptedAnswer::chunked(200, {{0ms, "data: " + chunk_event(R"({"content":"Hi"})") + "\n\n"},
                                    {60s, "data: [DONE]\n\n"}}));
  StopOnFirstPiece stop;
  auto answer = provider().chat_stream(simple_request(), stop.callback(), stop.token());
  // Far below the 60 s of silence, so the check passes just when the stop itself ended the wait,
  // with room for a slow machine.
  EXPECT_LT(stop.since_stop(), 10s);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(),
            "request cancelled for url (" + server.url("/chat/completions") + ")");
  // After a cancel the caller wants no answer, so the usual fall-back for a stream that broke
  // after text must not be sent.
  EXPECT_FALSE(server.wait_for_requests(2, 300ms));
}

TEST(DeepSeek, CredentialsNeverGoOverPlainHttpToAnotherHost) {
  for (const char* url : {"http://example.com", "http://10.0.0.1:8080/v1", "HTTP://Example.com"}) {
    auto deepseek = DeepSeekProvider::create(url, kKey);
    // Construction succeeds; the refusal comes with each call, and with the same message for both
    // kinds.
    ASSERT_TRUE(deepseek);
    auto whole = deepseek->chat(simple_request());
    auto stream = deepseek->chat_stream(simple_request(), Deltas().callback());
    ASSERT_FALSE(whole);
    ASSERT_FALSE(stream);
    EXPECT_TRUE(
        whole.error().message().starts_with("refusing to send credentials over plain http to "))
        << whole.error().message();
    EXPECT_EQ(stream.error().message(), whole.error().message());
  }
}

TEST(DeepSeekFromEnv, Rows) {
  test::ScopedEnv env;
  // An unset key is an error that tells the user what to do, while a key set to empty text,
  // further down, is accepted.
  env.unset("DEEPSEEK_API_KEY").unset("DEEPSEEK_BASE_URL");
  auto unset = DeepSeekProvider::from_env();
  ASSERT_FALSE(unset);
  EXPECT_EQ(unset.error().message(),
            "environment variable not found: DEEPSEEK_API_KEY (set it to your DeepSeek API key and "
            "start the program again: the variable is read when the program starts; Settings → "
            "Assistant tells how to use Ollama instead)");
  EXPECT_EQ(
      DeepSeekProvider::from_env("ru-RU").error().message(),
      "переменная окружения не найдена: DEEPSEEK_API_KEY (задайте в ней ваш ключ API DeepSeek и "
      "запустите программу заново: переменная читается при запуске программы; как работать с "
      "Ollama, сказано в Настройки IDE → AI провайдеры)");
  // The Russian text belongs to the tag "ru-RU"; the bare "ru" gets the same English message as no
  // tag.
  EXPECT_EQ(DeepSeekProvider::from_env("ru").error().message(), unset.error().message());

  env.set("DEEPSEEK_API_KEY", "");
  auto empty_key = DeepSeekProvider::from_env();
  ASSERT_TRUE(empty_key);
  // With the base URL variable unset the default applies.
  EXPECT_EQ(empty_key->base_url(), kDeepSeekDefaultBaseUrl);

  // Set but empty is a value of its own and does not bring the default back.
  env.set("DEEPSEEK_BASE_URL", "");
  EXPECT_EQ(DeepSeekProvider::from_env()->base_url(), "");
  env.set("DEEPSEEK_BASE_URL", "http://127.0.0.1:9//");
  EXPECT_EQ(DeepSeekProvider::from_env()->base_url(), "http://127.0.0.1:9");

  // The byte FF cannot occur in UTF-8, so reading the variable fails before the key is checked as
  // a header value.
  env.set("DEEPSEEK_API_KEY", "bad\xFF");
  auto not_unicode = DeepSeekProvider::from_env();
  ASSERT_FALSE(not_unicode);
  EXPECT_EQ(not_unicode.error().message(), "environment variable was not valid unicode");
  // Valid Unicode this time, but a carriage return may not stand in a header, so the check in
  // construction refuses it.
  env.set("DEEPSEEK_API_KEY", "k\r");
  EXPECT_EQ(DeepSeekProvider::from_env().error().message(), "failed to parse header value");
}

// An empty base URL passes construction and leaves the address "/chat/completions", with no scheme
// or host, so the failure appears when a request is built.
TEST(DeepSeekFromEnv, EmptyBaseUrlFailsEachCallWhenSent) {
  test::ScopedEnv env;
  env.set("DEEPSEEK_API_KEY", "").set("DEEPSEEK_BASE_URL", "");
  auto deepseek = DeepSeekProvider::from_env();
  ASSERT_TRUE(deepseek);
  auto answer = deepseek->chat(simple_request());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(), "builder error for url (/chat/completions)");
}

}  // namespace
}  // namespace vy::llm
