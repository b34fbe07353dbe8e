// vy_model_script_server run as a program and asked through the repository's own model clients.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/llm/deepseek.h"
#include "core/llm/ollama.h"
#include "support/real_ide.h"
#include "support/run_command.h"
#include "support/temp_workspace.h"
#include "support/test_dirs.h"

namespace vy::test {
namespace {

using namespace std::chrono_literals;

const std::string kProgram = std::string(VY_BINARY_DIR) + "/bin/vy_model_script_server";
constexpr std::chrono::milliseconds kLimit = 60s;

llm::ChatRequest hello() {
  llm::ChatRequest request;
  request.model = "m";
  request.messages = {{llm::MessageRole::User, "hi"}};
  return request;
}

// The proxies of the machine must not take the loopback requests.
void no_proxies() {
  // Both spellings are cleared because HTTP clients differ in which they read. The change lasts
  // for the rest of the test process, so it has to come before a client sends its first request.
  for (const char* name :
       {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
    unsetenv(name);
  }
}

TEST(ModelScriptServer, AnswersADeepSeekClientTurnByTurnAndEndsWithItsInput) {
  no_proxies();
  // One turn for each kind of answer: streamed text, a tool call and a failure. Each request uses
  // up a turn, so the order of the client calls below must match this list.
  ModelScriptProgram server(R"([
    {"text": ["Hel", "lo ", "there"], "reasoning": "thinking", "delay_ms": 20},
    {"tool": "read_file", "args": {"path": "a.txt"}},
    {"status": 503}
  ])");
  // A program that failed to start has no such URL; its output then explains why.
  ASSERT_TRUE(server.url().starts_with("http://127.0.0.1:")) << server.output();
  auto client = llm::DeepSeekProvider::create(server.url(), "key");
  ASSERT_TRUE(client);

  std::vector<std::string> pieces;
  auto streamed = client->chat_stream(hello(), [&](std::string piece) { pieces.push_back(piece); });
  ASSERT_TRUE(streamed) << streamed.error().message();
  EXPECT_EQ(pieces, (std::vector<std::string>{"Hel", "lo ", "there"}));
  EXPECT_EQ(streamed->content, "Hello there");
  // The reasoning is expected in the first raw chunk of the stream, while the content above holds
  // only the text pieces.
  EXPECT_EQ(streamed->raw.value().at(0).at("choices").at(0).at("delta").at("reasoning_content"),
            "thinking");

  auto called = client->chat(hello());
  ASSERT_TRUE(called) << called.error().message();
  ASSERT_EQ(called->tool_calls.size(), 1u);
  EXPECT_EQ(called->tool_calls[0].name, "read_file");
  EXPECT_EQ(called->tool_calls[0].args, (nlohmann::ordered_json{{"path", "a.txt"}}));

  // The last turn answers every request after it.
  for (int i = 0; i < 2; ++i) {
    // These are requests 3 and 4, with indexes 2 and 3. The server caps the index at the last
    // turn, min(3, 2) = 2, so both get the 503.
    auto failed = client->chat(hello());
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message().find("503"), std::string::npos) << failed.error().message();
  }

  // The end of its input makes the program's read loop stop and main return 0, unlike the signal
  // used in the next test.
  server.process().close_stdin();
  EXPECT_EQ(server.process().wait_exit(kLimit), 0);
}

TEST(ModelScriptServer, SpeaksTheOtherWiresWhenAsked) {
  struct Case {
    const char* wire;
    // Has to agree with the wire, since it selects which of the two Ollama protocols the client
    // speaks.
    bool openai_compat;
  };
  for (const Case& c : {Case{"ollama", true}, Case{"ollama-native", false}}) {
    SCOPED_TRACE(c.wire);
    no_proxies();
    ModelScriptProgram server(R"([{"text": ["one ", "two"], "delay_ms": 5}])", {"--wire", c.wire});
    ASSERT_FALSE(server.url().empty()) << server.output();
    auto client = llm::OllamaProvider::create(server.url(), std::nullopt, c.openai_compat);
    ASSERT_TRUE(client);
    std::vector<std::string> pieces;
    auto streamed =
        client->chat_stream(hello(), [&](std::string piece) { pieces.push_back(piece); });
    ASSERT_TRUE(streamed) << streamed.error().message();
    EXPECT_EQ(pieces, (std::vector<std::string>{"one ", "two"}));
    EXPECT_EQ(streamed->content, "one two");
    // The program installs no SIGTERM handler, so it dies of the signal instead of returning an
    // exit code. The wait comes first so that the end signal is known when it is checked.
    server.process().signal(SIGTERM);
    server.process().wait_exit(kLimit);
    EXPECT_EQ(server.process().end_signal(), SIGTERM);
  }
}

TEST(ModelScriptServer, RefusesAScriptItCannotPlay) {
  struct Case {
    std::string script;
    std::vector<std::string> flags;
    std::string error;
  };
  // Each case fails at a different check. Turns are counted from 1 in messages, so the bad member
  // at index 1 is reported as "turn 2". The last case has a valid script, which leaves the flag as
  // the only cause of its error.
  const std::vector<Case> cases = {
      {"[]", {}, "is not a JSON list of turns"},
      {"{\"text\": \"a\"}", {}, "is not a JSON list of turns"},
      {R"([{"text": "a"}, {"txt": "b"}])", {}, "turn 2: unknown member \"txt\""},
      {R"([{"text": "a", "tool": "b"}])", {}, "exactly one of"},
      {R"([{"text": [1]}])", {}, "\"text\" is a string or a list of strings"},
      {R"([{"status": 200}])", {}, "\"status\" is a failure's HTTP status"},
      {R"([{"text": "a", "delay_ms": -1}])", {}, "\"delay_ms\" is a whole number"},
      {R"([{"text": "a"}])", {"--wire", "smoke"}, "unknown wire 'smoke'"},
  };
  TempWorkspace ws("vy-model-script");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::vector<std::string> argv = {kProgram};
    argv.insert(argv.end(), c.flags.begin(), c.flags.end());
    // The same file is written anew for each case, and its path goes after the flags.
    argv.push_back(ws.write_file("script.json", c.script).string());
    const CommandResult result = run_command(argv);
    EXPECT_EQ(result.exit_code, 2);
    // The URL is printed only once the script has been accepted, so a refusal leaves standard
    // output empty.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace vy::test
