/*
 * Runs OllamaProvider against a scripted local HTTP server in both of its modes: native, with JSON
 * lines from /api/chat, and OpenAI-compatible, with server-sent events from /v1/chat/completions.
 * The flag given at construction picks the path, the request body and the parser. Streamed and
 * whole native answers share one path, so there a queue holds the stream attempts first and the
 * fall-back's answer last. The closing tests build the provider from environment variables, whose
 * values decide the key, the address and the mode.
 */
#include "core/llm/ollama.h"

#include <gtest/gtest.h>

#include <chrono>

#include "provider_test_support.h"
#include "support/scoped_env.h"

namespace vy::llm {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using test::FakeHttpServer;
using test::ScriptedAnswer;
using namespace test_support;

static_assert(LlmProvider<OllamaProvider>);

class OllamaTest : public testing::Test {
 protected:
  void SetUp() override { no_proxies(); }

  // The default key is wrapped in blanks and a line feed on purpose. It must be trimmed before it
  // is checked, since a line feed left inside would make the header value invalid; the requests
  // then carry "Bearer key-1".
  OllamaProvider provider(bool openai_compat, std::optional<std::string> key = "  key-1\n") {
    auto created = OllamaProvider::create(server.url("/"), std::move(key), openai_compat);
    EXPECT_TRUE(created) << created.error().message();
    return std::move(*created);
  }

  FakeHttpServer server;
};

// Fills the optional fields so that a test can see which of them a mode sends and which it drops.
// The stream flag stays unset, which the OpenAI test relies on when it looks at the fall-back's
// body.
ChatRequest full_request() {
  ChatRequest request = simple_request();
  // The system message goes in front of the user message, and the expected bodies list them in
  // that order.
  request.messages.insert(request.messages.begin(), {MessageRole::System, "be brief"});
  request.temperature = 0.2F;
  request.max_tokens = 10;
  request.tools = std::vector<ordered_json>{ordered_json::parse(R"({"type":"function"})")};
  request.tool_choice = "auto";
  return request;
}

// The padding keeps the body longer than what is sent, so the client meets a read error. With an
// empty `sent` the connection closes before a single byte of the body.
ScriptedAnswer broken(const std::string& sent) {
  return ScriptedAnswer::close_mid_body(200, sent + std::string(64, ' '), sent.size());
}

TEST_F(OllamaTest, NativeRequestsCarryModelMessagesAndStreamOnly) {
  // One answer serves both calls: it is a complete JSON document for chat, and a single line with
  // "done":true for chat_stream. The whole-answer parser has to accept the trailing line feed.
  server.answer("POST", "/api/chat",
                ScriptedAnswer::json(200, "{\"message\":{\"content\":\"x\"},\"done\":true}\n"));
  const OllamaProvider ollama = provider(false);
  ASSERT_TRUE(ollama.chat(full_request()));
  ASSERT_TRUE(ollama.chat_stream(full_request(), Deltas().callback()));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2U);
  const std::string messages =
      R"([{"role":"system","content":"be brief"},{"role":"user","content":"hi"}])";
  // The temperature, the token limit, the tools and the tool choice of the full request are absent
  // here. The stream flag follows the method called, not the request, which left it unset.
  EXPECT_EQ(requests[0].body, R"({"model":"m","messages":)" + messages + R"(,"stream":false})");
  EXPECT_EQ(requests[1].body, R"({"model":"m","messages":)" + messages + R"(,"stream":true})");
  for (const auto& request : requests) {
    EXPECT_EQ(request.path, "/api/chat");
    EXPECT_EQ(request.header("Authorization"), "Bearer key-1");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_FALSE(request.header("Expect"));
  }
}

TEST_F(OllamaTest, OpenAiModeSendsTheWholeRequest) {
  // The break after the first piece makes a single call send both kinds of body, the streaming one
  // and then that of the fall-back.
  server.answer("POST", "/v1/chat/completions",
                broken("data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n\n"));
  // An empty list of choices still counts as a valid whole answer, so the call succeeds.
  server.answer("POST", "/v1/chat/completions", ScriptedAnswer::json(200, R"({"choices":[]})"));
  const OllamaProvider ollama = provider(true);
  ASSERT_TRUE(ollama.chat_stream(full_request(), Deltas().callback()));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2U);
  const std::string head = R"({"model":"m","messages":[{"role":"system","content":"be brief"},)"
                           R"({"role":"user","content":"hi"}],"temperature":0.2,"max_tokens":10,)";
  EXPECT_EQ(requests[0].path, "/v1/chat/completions");
  // In this mode the optional fields do go out, and "stream":true is added between the token limit
  // and the tools although the caller did not set it.
  EXPECT_EQ(requests[0].body,
            head + R"("stream":true,"tools":[{"type":"function"}],"tool_choice":"auto"})");
  // The fall-back keeps the caller's flag, here absent.
  EXPECT_EQ(requests[1].body, head + R"("tools":[{"type":"function"}],"tool_choice":"auto"})");
}

TEST_F(OllamaTest, BlankOrMissingKeySendsNoAuthorization) {
  server.answer("POST", "/api/chat", ScriptedAnswer::json(200, R"({"message":{"content":""}})"));
  // A missing key, an empty one and one made of blanks must act alike. Sending "Bearer " with
  // nothing behind it would be a malformed credential.
  for (std::optional<std::string> key :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>(" \t\n")}) {
    ASSERT_TRUE(provider(false, key).chat(simple_request()));
  }
  for (const auto& request : server.requests()) EXPECT_FALSE(request.header("Authorization"));
}

TEST(Ollama, ConstructionChecksTheKeyAndTrimsTheBaseUrl) {
  // The literal is split because a hex escape takes as many hex digits as follow it: written in
  // one piece, \x01b would be the single character 0x1b instead of 0x01 and a "b".
  auto bad = OllamaProvider::create("https://h",
                                    "a\x01"
                                    "b",
                                    false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "failed to parse header value");
  EXPECT_TRUE(OllamaProvider::create("https://h", "a\tb", false));
  EXPECT_EQ(OllamaProvider::create("https://h/", std::nullopt, false)->base_url(), "https://h");
  EXPECT_EQ(OllamaProvider::create("https://h///", std::nullopt, false)->base_url(), "https://h");
  // Trimming removes all three slashes, so the request URL is the bare path /api/chat.
  // Construction accepts that, and the error comes from the first request.
  auto slashes = OllamaProvider::create("///", std::nullopt, false);
  EXPECT_EQ(slashes->base_url(), "");
  auto answer = slashes->chat(simple_request());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(), "builder error for url (/api/chat)");
}

TEST_F(OllamaTest, WholeAnswersByStatusAndBody) {
  // Unlike the gateway, an error status shows its JSON body in full even when "error" holds a
  // string, with the mode named in front. A 404 page that is not JSON gives a decoding error.
  // Native content must be a string, so null fails while an empty or blank one passes unchanged.
  // In OpenAI mode the arguments arrive as a string holding JSON and are parsed, so "{\"a\":1}"
  // becomes {"a":1}. On success raw keeps the whole body.
  const struct {
    bool openai;
    ScriptedAnswer answer;
    std::string outcome;
  } cases[] = {
      {false,
       ScriptedAnswer::json(
           200, R"({"model":"m","message":{"role":"assistant","content":""},"done":true})"),
       R"(content="" calls=[] raw={"model":"m","message":{"role":"assistant","content":""},"done":true})"},
      {false, ScriptedAnswer::json(200, R"({"message":{"content":"  "}})"),
       R"(content="  " calls=[] raw={"message":{"content":"  "}})"},
      {false, ScriptedAnswer::json(404, "{\"error\": \"model 'x' not found\"}"),
       R"(error: ollama(native) error 404: {"error":"model 'x' not found"})"},
      {false, ScriptedAnswer::whole(404, "404 page not found"),
       "error: error decoding response body"},
      {false, ScriptedAnswer::whole(200, ""), "error: error decoding response body"},
      {false, ScriptedAnswer::json(200, R"({"done":true})"), "error: missing field `message`"},
      {false, ScriptedAnswer::json(200, R"({"message":{"content":null}})"),
       "error: invalid type: null, expected a string"},
      {true, ScriptedAnswer::json(500, R"({"error":"boom"})"),
       R"(error: ollama(openai) error 500: {"error":"boom"})"},
      {true,
       ScriptedAnswer::json(
           200,
           R"({"choices":[{"message":{"content":"ok","tool_calls":[{"function":{"name":"f","arguments":"{\"a\":1}"}}]}}]})"),
       R"(content="ok" calls=["f":{"a":1};] raw={"choices":[{"message":{"content":"ok","tool_calls":)"
       R"([{"function":{"name":"f","arguments":"{\"a\":1}"}}]}}]})"},
  };
  for (const auto& c : cases) {
    // Queues are kept per path, so the native and the OpenAI rows have to match the request order
    // just within their own mode.
    server.answer("POST", c.openai ? "/v1/chat/completions" : "/api/chat", c.answer);
  }
  const OllamaProvider native = provider(false);
  const OllamaProvider openai = provider(true);
  for (const auto& c : cases) {
    auto answer = (c.openai ? openai : native).chat(simple_request());
    EXPECT_EQ(outcome(answer), c.outcome);
  }
}

TEST_F(OllamaTest, NativeStreamReplayedAtEveryCutGivesTheSameAnswer) {
  // Blank lines are skipped, and both line endings are accepted. The lines with an "error" or a
  // numeric content give no piece but stay in raw. The string "true" does not end the stream; the
  // boolean does, after the text on its own line, "!", has been delivered. The line behind it
  // reaches neither the pieces nor raw.
  const std::string body =
      "{\"message\":{\"role\":\"assistant\",\"content\":\"Привет\"},\"done\":false}\n"
      "\n"
      "   \r\n"
      "{\"message\":{\"content\":\"\"},\"done\":false}\r\n"
      "{\"message\":{\"content\":\" 😀\"}}\r\n"
      "{\"error\":\"odd\"}\n"
      "{\"message\":{\"content\":7},\"done\":\"true\"}\n"
      "{\"message\":{\"content\":\"!\"},\"done\":true,\"total_duration\":5}\n"
      "{\"message\":{\"content\":\"after\"},\"done\":false}\n";
  const auto ways = every_cut(body);
  for (const auto& chunks : ways)
    server.answer("POST", "/api/chat", ScriptedAnswer::chunked(200, chunks));
  const OllamaProvider ollama = provider(false);
  for (std::size_t i = 0; i < ways.size(); ++i) {
    Deltas deltas;
    auto answer = ollama.chat_stream(simple_request(), deltas.callback());
    ASSERT_TRUE(answer) << i << ": " << answer.error().message();
    EXPECT_EQ(deltas.pieces, (std::vector<std::string>{"Привет", " 😀", "!"})) << i;
    // For a native stream raw is an array of the parsed lines up to and including the done line,
    // here six of them, with keys in the order received.
    EXPECT_EQ(
        describe(*answer),
        R"(content="Привет 😀!" calls=[] raw=[{"message":{"role":"assistant","content":"Привет"},)"
        R"("done":false},{"message":{"content":""},"done":false},{"message":{"content":" 😀"}},)"
        R"({"error":"odd"},{"message":{"content":7},"done":"true"},)"
        R"({"message":{"content":"!"},"done":true,"total_duration":5}])")
        << i;
  }
}

TEST_F(OllamaTest, OpenAiStreamEdges) {
  // A server that ignores the stream flag: no complete event at all, so no end marker either; the
  // second attempt meets the same, and the whole-answer call gives the answer.
  for (int i = 0; i < 3; ++i) {
    server.answer("POST", "/v1/chat/completions",
                  ScriptedAnswer::json(200, R"({"choices":[{"message":{"content":"x"}}]})"));
  }
  // Two events in one piece, the first the end marker.
  server.answer(
      "POST", "/v1/chat/completions",
      ScriptedAnswer::whole(
          200, "data: [DONE]\n\ndata: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\n\n"));
  server.answer("POST", "/v1/chat/completions", ScriptedAnswer::whole(500, "upstream <b>down</b>"));
  const OllamaProvider ollama = provider(true);
  auto ignored = ollama.chat_stream(simple_request(), Deltas().callback());
  ASSERT_TRUE(ignored);
  EXPECT_EQ(ignored->content, "x");
  Deltas deltas;
  // The end marker comes first, so the event behind it is ignored although both arrive together.
  // Having seen the marker, the provider takes the empty answer as complete: no retry, no
  // fall-back, and raw is an empty array.
  auto done_first = ollama.chat_stream(simple_request(), deltas.callback());
  ASSERT_TRUE(done_first);
  EXPECT_EQ(describe(*done_first), R"(content="" calls=[] raw=[])");
  EXPECT_TRUE(deltas.pieces.empty());
  auto status = ollama.chat_stream(simple_request(), Deltas().callback());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "ollama(openai) error 500: upstream <b>down</b>");
  // The three calls use 3 + 1 + 1 = 5 requests. A sixth would mean that the error status had been
  // retried.
  EXPECT_FALSE(server.wait_for_requests(6, 200ms));
}

TEST_F(OllamaTest, NativeStreamStatusFailsAtOnce) {
  server.answer("POST", "/api/chat", ScriptedAnswer::whole(404, "no such model"));
  // A streaming call reports an error body as plain text, so this one needs no JSON, whereas chat
  // would give a decoding error for the same answer.
  auto status = provider(false).chat_stream(simple_request(), Deltas().callback());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "ollama(native) error 404: no such model");
  EXPECT_FALSE(server.wait_for_requests(2, 200ms));
}

TEST(Ollama, NativeRetriesAndFallBacks) {
  no_proxies();
  const std::string text_line = "{\"message\":{\"content\":\"Hi\"},\"done\":false}\n";
  const std::string empty_line = "{\"message\":{\"content\":\"\"},\"done\":false}\n";
  const std::string whole_ok = R"({"message":{"content":"whole"}})";
  // A line with empty content does not count as text, so a break after it is still retried: two
  // stream attempts and the whole answer make three requests. After "Hi" there is no second
  // attempt, which leaves two. If the whole answer fails as well, the error is "answer cut off"
  // after text and the stream's read error before it.
  const struct {
    const char* name;
    std::vector<ScriptedAnswer> answers;
    std::string outcome;
    std::vector<std::string> pieces;
    std::size_t requests;
  } cases[] = {
      {"break after text, failing whole answer",
       {broken(text_line), ScriptedAnswer::json(500, "{}")},
       "error: answer cut off",
       {"Hi"},
       2},
      {"break after text, whole answer",
       {broken(text_line), ScriptedAnswer::json(200, whole_ok)},
       R"(content="whole" calls=[] raw={"message":{"content":"whole"}})",
       {"Hi"},
       2},
      {"break twice before text, whole answer",
       {broken(empty_line), broken(""), ScriptedAnswer::json(200, whole_ok)},
       R"(content="whole" calls=[] raw={"message":{"content":"whole"}})",
       {},
       3},
      {"break twice before text, failing whole answer",
       {broken(empty_line), broken(empty_line), ScriptedAnswer::whole(200, "")},
       "error: request or response body error for url ({url}/api/chat)",
       {},
       3},
  };
  for (const auto& c : cases) {
    const ScriptedRun run = run_scripted({{"/api/chat", c.answers}},
                                         [](const std::string& url, const DeltaCallback& on_delta) {
                                           // A new provider is made for each row because
                                           // run_scripted hands the lambda the address to use. No
                                           // key is given, so no Authorization header is involved.
                                           return OllamaProvider::create(url, std::nullopt, false)
                                               ->chat_stream(simple_request(), on_delta);
                                         });
    EXPECT_EQ(run.outcome, c.outcome) << c.name;
    EXPECT_EQ(run.pieces, c.pieces) << c.name;
    // This has to stop the test on a mismatch, because back() below must not be called on an empty
    // list.
    ASSERT_EQ(run.requests.size(), c.requests) << c.name;
    // Both kinds of request go to the same path, so the flag in the body is what tells the
    // fall-back from another stream attempt.
    EXPECT_NE(run.requests.back().body.find(R"("stream":false)"), std::string::npos) << c.name;
  }
}

TEST_F(OllamaTest, StopTokenEndsAStalledNativeStream) {
  // The done line is held back for 60 s, so the 10 s bound holds only if the stop token ends the
  // read that is waiting for it.
  server.answer("POST", "/api/chat",
                ScriptedAnswer::chunked(200, {{0ms, "{\"message\":{\"content\":\"Hi\"}}\n"},
                                              {60s, "{\"done\":true}\n"}}));
  StopOnFirstPiece stop;
  auto answer = provider(false).chat_stream(simple_request(), stop.callback(), stop.token());
  EXPECT_LT(stop.since_stop(), 10s);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(),
            "request cancelled for url (" + server.url("/api/chat") + ")");
  // Text had already arrived, the case in which a broken stream would ask for a whole answer;
  // after a stop that request must not come.
  EXPECT_FALSE(server.wait_for_requests(2, 300ms));
}

TEST(OllamaFromEnv, Rows) {
  test::ScopedEnv env;
  // Clears whatever the machine running the test has set, since the first checks depend on these
  // variables being absent.
  env.unset("OLLAMA_API_KEY").unset("OLLAMA_BASE_URL").unset("OLLAMA_MODE");
  auto unset = OllamaProvider::from_env();
  ASSERT_FALSE(unset);
  EXPECT_EQ(
      unset.error().message(),
      "environment variable not found: OLLAMA_API_KEY (set it to your Ollama API key, or to an "
      "empty value for a server that needs none, and start the program again: the variable "
      "is read when the program starts; Settings → Assistant tells the other ways to reach a "
      "model)");
  EXPECT_EQ(
      OllamaProvider::from_env("ru-RU").error().message(),
      "переменная окружения не найдена: OLLAMA_API_KEY (задайте в ней ваш ключ API Ollama или "
      "пустое значение для сервера без ключа и запустите программу заново: переменная "
      "читается при запуске программы; другие способы описаны в Настройки IDE → AI "
      "провайдеры)");
  // The language tag must match more than its first part: "ru-RU" gives the Russian text, while a
  // bare "ru" gets the same English message as no locale at all.
  EXPECT_EQ(OllamaProvider::from_env("ru").error().message(), unset.error().message());

  // A variable that is set but empty is accepted, unlike an unset one: it is how a user states
  // that the server needs no key.
  env.set("OLLAMA_API_KEY", "");
  auto defaults = OllamaProvider::from_env();
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->base_url(), kOllamaDefaultBaseUrl);
  EXPECT_FALSE(defaults->openai_compat());

  // Letter case does not matter, and the suffix may be joined with a hyphen or an underscore.
  // Surrounding blanks are not trimmed, so " openai" and "openai " give native mode, as does a
  // spelling outside the accepted ones, such as "openaicompat". An unknown mode is not an error.
  const struct {
    const char* mode;
    bool openai;
  } modes[] = {{"openai", true},        {"OpenAI", true},        {"OPENAI_COMPAT", true},
               {"openai-Compat", true}, {"openai_compat", true}, {" openai", false},
               {"openai ", false},      {"native", false},       {"", false},
               {"openaicompat", false}};
  for (const auto& m : modes) {
    env.set("OLLAMA_MODE", m.mode);
    auto ollama = OllamaProvider::from_env();
    ASSERT_TRUE(ollama);
    EXPECT_EQ(ollama->openai_compat(), m.openai) << "'" << m.mode << "'";
  }

  env.set("OLLAMA_BASE_URL", "");
  EXPECT_EQ(OllamaProvider::from_env()->base_url(), "");
  // 0x7f is the DEL control character, which a header value may not hold. The key from the
  // environment goes through the same check as one passed to create.
  env.set("OLLAMA_API_KEY", "k\x7f");
  EXPECT_EQ(OllamaProvider::from_env().error().message(), "failed to parse header value");
}

// Follows the empty key from the environment to the request on the wire, which the table above
// does not do because it stops at construction.
TEST(OllamaFromEnv, EmptyKeyFromTheEnvironmentSendsNoAuthorization) {
  no_proxies();
  FakeHttpServer server;
  server.answer("POST", "/api/chat", ScriptedAnswer::json(200, R"({"message":{"content":"x"}})"));
  test::ScopedEnv env;
  env.set("OLLAMA_API_KEY", "").set("OLLAMA_BASE_URL", server.url()).unset("OLLAMA_MODE");
  auto ollama = OllamaProvider::from_env();
  ASSERT_TRUE(ollama);
  ASSERT_TRUE(ollama->chat(simple_request()));
  EXPECT_FALSE(server.requests().at(0).header("Authorization"));
}

TEST(Ollama, KeyIsNotSentOverPlainHttpToAnotherHost) {
  // The port is part of the address but not of the message, which names the host alone. As with
  // the gateway, construction succeeds and the call is what refuses.
  auto ollama = OllamaProvider::create("http://ollama.example:11434", "key", false);
  ASSERT_TRUE(ollama);
  auto answer = ollama->chat_stream(simple_request(), Deltas().callback());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(),
            "refusing to send credentials over plain http to ollama.example");
}

}  // namespace
}  // namespace vy::llm
