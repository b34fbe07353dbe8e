/*
 * Runs whole architect requests against a scripted model server and a temporary workspace, then
 * checks the events, the request bodies the server received and the files on disk. A test scripts
 * the model with a lambda that picks the next turn, often from the number of messages or the index
 * of the exchange. request() fills in a request from a provider setup that points at the server's
 * URL, and run() carries it out and gives back its events in order. The server must be made before
 * the request, because the setup needs its URL.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "app/llm_bridge/architect_run.h"
#include "bridge_harness.h"
#include "core/prompts/structured_reply.h"
#include "support/temp_workspace.h"

namespace vy::app::test {
namespace {

using nlohmann::ordered_json;
using vy::test::ModelExchange;
using vy::test::ModelTurn;
using vy::test::ScopedEnv;
using vy::test::ScriptedModelServer;
using vy::test::TempWorkspace;

// GoogleTest makes a new fixture object for each test, so the workspace and the environment
// changes don't pass from one test to the next. Tests that loop over providers declare a ScopedEnv
// inside the loop to get the same separation between rows.
class AgentEndToEnd : public ::testing::Test {
 protected:
  // Fills in what the tests have in common. The caller may still change the result before run(),
  // for instance to set another workspace root or focus files.
  ArchitectRequest request(const ProviderSetup& setup, ArchitectRequestKind kind,
                           std::string instruction) {
    ArchitectRequest request;
    request.settings = setup.settings;
    request.server_url = setup.server_url;
    request.token = setup.token;
    request.instruction = std::move(instruction);
    request.workspace_root = workspace.root();
    request.kind = kind;
    request.command_time_limit = std::chrono::seconds(10);
    return request;
  }

  // The sender exists only once run_to_end calls back, so it is put into the request there. The
  // request is then moved away, so the callback is good for one call. The default stop token
  // belongs to no stop source and therefore never asks for a stop.
  std::vector<ChatRunEvent> run(ArchitectRequest request, std::stop_token stop = {}) {
    return run_to_end(
        [&](ChatRunSender sender, std::stop_token token) {
          request.events = std::move(sender);
          run_architect_request(std::move(request), token);
        },
        stop);
  }

  TempWorkspace workspace{"vy-agent-e2e"};
  ScopedEnv env;
};

// A chat starts with 2 messages, the system prompt and the question, and each tool step adds 2
// more: the call and its result. So the script sees 2, 4, 6 and then 8 messages, and the last
// count falls through to the final answer.
TEST_F(AgentEndToEnd, QuestionToolCallsAnswerOnEveryProvider) {
  const ordered_json read = {{"path", "notes.txt"}};
  const ordered_json write = {{"path", "out/answer.txt"}, {"content", "42\n"}};
  for (const ProviderRow& row : provider_rows()) {
    SCOPED_TRACE(row.name);
    TempWorkspace ws{"vy-agent-road1"};
    ws.write_file("notes.txt", "the answer is 42\n");
    std::atomic<bool> written_before_answer = false;
    ScriptedModelServer model(row.wire, [&](const ModelExchange& asked) {
      if (asked.messages == 2) return ModelTurn::call("read_file_excerpt", read);
      // The same call with the same arguments as the step before. It is refused as a duplicate,
      // but the refusal goes back to the model as a tool result and the run goes on.
      if (asked.messages == 4) return ModelTurn::call("read_file_excerpt", read);
      if (asked.messages == 6) return ModelTurn::call("write_file", write);
      // Taken when the model is asked for its last turn, so it proves that the write had reached
      // the disk by then and not merely by the end of the run.
      written_before_answer = std::filesystem::exists(ws.path("out/answer.txt"));
      return ModelTurn::text("The answer is 42.", "Notes say , 42 .");
    });
    ScopedEnv row_env;
    auto call = request(provider_setup(row.wire, model.url(), row_env), ArchitectRequestKind::Chat,
                        "What is the answer?");
    call.workspace_root = ws.root();
    const auto events = run(std::move(call));

    // With false the description leaves out the text deltas, which are checked by position further
    // down.
    EXPECT_EQ(describe_events(events, false),
              (std::vector<std::string>{
                  "ToolCallStarted read_file_excerpt", "ToolCallFinished read_file_excerpt ok",
                  "ToolCallStarted read_file_excerpt",
                  "ToolCallFinished read_file_excerpt failed: Duplicate tool call blocked. Reuse "
                  "the previous tool result already returned in this run.",
                  "ToolCallStarted write_file", "ToolCallFinished write_file ok",
                  "AnswerReady The answer is 42."}));
    EXPECT_EQ(ws.read_file("out/answer.txt"), "42\n");
    EXPECT_TRUE(written_before_answer);
    // The final answer's text streams before its AnswerReady.
    ASSERT_GE(events.size(), 3U);
    EXPECT_EQ(describe_event(events[events.size() - 3]), "TextDelta The answ");
    EXPECT_EQ(describe_event(events[events.size() - 2]), "TextDelta er is 42.");
    const auto& answer = std::get<AnswerReady>(events.back());
    // The script sends the reasoning as "Notes say , 42 ." and the expected text has lost the
    // spaces before the punctuation. On the native Ollama wire the answer carries no reasoning at
    // all.
    EXPECT_EQ(answer.reasoning, row.wire == ModelWire::OllamaNative
                                    ? std::nullopt
                                    : std::optional<std::string>("Notes say, 42."));
    const auto bodies = model.bodies();
    ASSERT_EQ(bodies.size(), 4U);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      const ordered_json& messages = bodies[i]["messages"];
      // Body i holds the two opening messages and i finished tool steps: 2, 4, 6 and 8 messages.
      // The newest step is at 2 * i and 2 * i + 1, so for i = 1 the call is message 2 and its
      // result message 3.
      ASSERT_EQ(messages.size(), 2 + 2 * i);
      if (i == 0) continue;
      EXPECT_EQ(messages[2 * i]["role"], "assistant");
      EXPECT_TRUE(messages[2 * i]["content"].get<std::string>().starts_with("{\"tool_call\":"));
      EXPECT_EQ(messages[2 * i + 1]["role"], "user");
      EXPECT_TRUE(
          messages[2 * i + 1]["content"].get<std::string>().starts_with("{\"tool_result\":"));
    }
    EXPECT_EQ(bodies[0]["messages"][1]["content"], "What is the answer?");
    EXPECT_EQ(bodies[0]["model"], "scripted-model");
  }
}

// The request that goes over the limit is still sent, and its answer is what fails the run. Chat
// makes 25 requests, of which 24 are served, which gives 24 * 2 + 1 = 49 events; Plan makes 13, of
// which 12 are served, which gives 25.
TEST_F(AgentEndToEnd, EndlessToolCallsHitTheStepLimit) {
  struct Case {
    ArchitectRequestKind kind;
    std::size_t requests;
  };
  for (const Case& c :
       {Case{ArchitectRequestKind::Chat, 25}, Case{ArchitectRequestKind::Plan, 13}}) {
    std::size_t count = 0;
    ScriptedModelServer model(ModelWire::DeepSeek, [&](const ModelExchange&) {
      // The counter makes each path different, so the block on duplicate calls plays no part and
      // only the step limit can end the run.
      return ModelTurn::call("get_file_tree", {{"path", std::to_string(count++)}});
    });
    const auto events =
        run(request(provider_setup(ModelWire::DeepSeek, model.url(), env), c.kind, "loop"));
    EXPECT_EQ(model.requests().size(), c.requests);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(describe_event(events.back()), "RunFailed tool call limit exceeded");
    // Each served step shows its call and result; the refused step's calls never run.
    EXPECT_EQ(events.size(), 2 * (c.requests - 1) + 1);
  }
}

TEST_F(AgentEndToEnd, PlanShowsItsToolCallsThenThePlan) {
  // The first turn asks for a tool and the second gives the plan inside a Markdown code fence, so
  // the test also shows that the fence is taken off before the JSON is parsed.
  ScriptedModelServer model(ModelWire::DeepSeek, [&](const ModelExchange& asked) {
    if (asked.messages == 2) return ModelTurn::call("git_status", ordered_json::object());
    return ModelTurn::text(
        "```json\n{\"summary\":\"p\",\"files\":[\"a.rs\"],\"steps\":[\"s\"],\"tests\":[]}\n```");
  });
  const auto events = run(request(provider_setup(ModelWire::DeepSeek, model.url(), env),
                                  ArchitectRequestKind::Plan, "Plan the change"));
  ASSERT_EQ(events.size(), 3U);
  EXPECT_EQ(event_name(events[0]), "ToolCallStarted");
  EXPECT_EQ(event_name(events[1]), "ToolCallFinished");
  const auto& plan = std::get<PlanReady>(events[2]).plan;
  EXPECT_EQ(plan.wire, (PlanResponseWire{"p", {"a.rs"}, {"s"}, {}}));
  const auto bodies = model.bodies();
  // Unlike the chat runs, whose answer arrives in deltas, a plan is asked for without streaming,
  // and the tools are offered in the body's own "tools" array.
  EXPECT_FALSE(bodies[0].contains("stream"));
  EXPECT_TRUE(bodies[0]["tools"].is_array());
}

// The prompt and the proposal treat a large file differently: the model sees only its first 16,000
// characters, while the proposal must hold all 20,000 as the original text. A shortened original
// would not match the file on disk.
TEST_F(AgentEndToEnd, EditRequestGivesAProposalWithWholeTexts) {
  const std::string big(20'000, 'b');
  workspace.write_file("big.txt", big);
  workspace.write_file("small.txt", "old\n");
  ScriptedModelServer model(ModelWire::DeepSeek, [&](const ModelExchange&) {
    // The first edit names no operation and is taken as an update, since small.txt exists. In the
    // proposal a delete has an empty new text and a create an empty original.
    return ModelTurn::text(
        R"({"summary":"two","edits":[{"path":"small.txt","contents":"new\n"},)"
        R"({"path":"big.txt","operation":"delete"},{"path":"made.txt","operation":"create","contents":"m"}]})");
  });
  auto edit = request(provider_setup(ModelWire::DeepSeek, model.url(), env),
                      ArchitectRequestKind::Edit, "Change things");
  edit.focus_files = {"big.txt", "small.txt"};
  edit.problems_digest = "small.txt:1:1 broken";
  const auto events = run(std::move(edit));
  ASSERT_EQ(events.size(), 1U) << describe_event(events.front());
  const auto& ready = std::get<ProposalReady>(events[0]);
  EXPECT_EQ(ready.instruction, "Change things");
  EXPECT_EQ(ready.proposal.summary, "two");
  ASSERT_EQ(ready.proposal.files.size(), 3U);
  EXPECT_EQ(ready.proposal.files[0],
            (ProposedFileChange{"small.txt", "old\n", "new\n", FileEditOperation::Update}));
  EXPECT_EQ(ready.proposal.files[1],
            (ProposedFileChange{"big.txt", big, "", FileEditOperation::Delete}));
  EXPECT_EQ(ready.proposal.files[2],
            (ProposedFileChange{"made.txt", "", "m", FileEditOperation::Create}));
  const std::string user = model.bodies()[0]["messages"][1]["content"];
  // The two searches together fix the cut exactly: 16,000 letters followed by the marker and the
  // closing quote are there, and a run of 16,001 is not.
  EXPECT_NE(user.find(std::string(16'000, 'b') + "\u2026[truncated]\""), std::string::npos);
  EXPECT_EQ(user.find(std::string(16'001, 'b')), std::string::npos);
  EXPECT_TRUE(user.ends_with("Errors/logs (may be empty):\nsmall.txt:1:1 broken\n"));
}

// Covers an absolute path, a parent path, the .git folder, a symbolic link that leads out of the
// workspace, and the staging folder. Each bad edit comes after a good one for ok.txt, so a single
// refused path must fail the whole run and no partial proposal may appear.
TEST_F(AgentEndToEnd, EditPathsOutsideTheWorkspaceFailTheRun) {
  TempWorkspace outside{"vy-agent-outside"};
  outside.write_file("secret.txt", "SECRET");
  std::filesystem::create_directory_symlink(outside.root(), workspace.path("link"));
  workspace.write_file(".git/config", "[core]\n");
  for (const std::string path :
       {"/etc/x", "../x", ".git/config", "link/secret.txt", ".ostrel-staging/x"}) {
    SCOPED_TRACE(path);
    ScriptedModelServer model(ModelWire::DeepSeek, [&](const ModelExchange&) {
      return ModelTurn::text(ordered_json{
          {"summary", "s"},
          {"edits", {{{"path", "ok.txt"}, {"contents", "x"}}, {{"path", path}, {"contents", "x"}}}}}
                                 .dump());
    });
    auto edit = request(provider_setup(ModelWire::DeepSeek, model.url(), env),
                        ArchitectRequestKind::Edit, "Escape");
    // The focus file is reached through the link as well. Reading is held to the same border as
    // editing: the text behind the link must not get into the prompt.
    edit.focus_files = {"link/secret.txt"};
    const auto events = run(std::move(edit));
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(event_name(events[0]), "RunFailed");
    EXPECT_EQ(model.requests().front().body.find("SECRET"), std::string::npos);
  }
  EXPECT_EQ(outside.read_file("secret.txt"), "SECRET");

  // An update of a file that is not UTF-8 text would lose its bytes in review: refused.
  workspace.write_file("blob.dat", "\xff\xfe");
  ScriptedModelServer model(ModelWire::DeepSeek, [](const ModelExchange&) {
    return ModelTurn::text(R"({"summary":"s","edits":[{"path":"blob.dat","contents":"x"}]})");
  });
  const auto events = run(request(provider_setup(ModelWire::DeepSeek, model.url(), env),
                                  ArchitectRequestKind::Edit, "Rewrite"));
  EXPECT_EQ(describe_events(events),
            (std::vector<std::string>{"RunFailed cannot read the current text of blob.dat"}));
}

TEST_F(AgentEndToEnd, ProviderChoiceAndItsFailures) {
  // A blank token goes to the settings' own provider.
  ScriptedModelServer direct(ModelWire::DeepSeek,
                             [](const ModelExchange&) { return ModelTurn::text("direct"); });
  ProviderSetup setup = provider_setup(ModelWire::DeepSeek, direct.url(), env);
  setup.token = "   ";
  // Nothing answers at this address, so the run can succeed only if a token of blanks counts as no
  // token and the server URL is left unused.
  setup.server_url = vy::test::refused_url();
  auto events = run(request(setup, ArchitectRequestKind::Chat, "hi"));
  EXPECT_EQ(describe_events(events, false), (std::vector<std::string>{"AnswerReady direct"}));
  EXPECT_EQ(direct.requests().front().path, "/chat/completions");

  // The key is removed from the settings and from the environment, because either one left in
  // place could let the run go ahead.
  ProviderSetup no_key = setup;
  no_key.settings.api_key.clear();
  env.unset("DEEPSEEK_API_KEY");
  events = run(request(no_key, ArchitectRequestKind::Chat, "hi"));
  EXPECT_EQ(describe_events(events),
            (std::vector<std::string>{
                "RunFailed environment variable not found: DEEPSEEK_API_KEY (set it to your "
                "DeepSeek API key and start the program again: the variable is read when the "
                "program starts; Settings → Assistant tells how to use Ollama instead)"}));

  auto closed = request(setup, ArchitectRequestKind::Chat, "hi");
  closed.workspace_root.reset();
  EXPECT_EQ(describe_events(run(std::move(closed))),
            (std::vector<std::string>{"RunFailed workspace is not opened"}));
  // Still only the request of the first run: the missing key and the missing workspace are both
  // found before anything is sent to the model.
  EXPECT_EQ(direct.requests().size(), 1U);
}

TEST_F(AgentEndToEnd, TheUsersModelSettingsReachTheModel) {
  for (const ProviderRow& row : provider_rows()) {
    if (row.wire == ModelWire::OllamaNative) continue;  // its body has no such members
    ScriptedModelServer model(row.wire, [](const ModelExchange&) { return ModelTurn::text("ok"); });
    ScopedEnv row_env;
    ProviderSetup setup = provider_setup(row.wire, model.url(), row_env);
    setup.settings.system_prompt = "Answer briefly.";
    setup.settings.temperature = 0.7F;
    setup.settings.max_tokens = 321;
    run(request(setup, ArchitectRequestKind::Chat, "hi"));
    const ordered_json body = model.bodies().at(0);
    EXPECT_EQ(body["messages"][0]["role"], "system") << row.name;
    // The user's prompt is a second system message after the program's own and does not replace
    // it. That moves the question from index 1 to index 2.
    EXPECT_EQ(body["messages"][1],
              (ordered_json{{"role", "system"}, {"content", "Answer briefly."}}))
        << row.name;
    EXPECT_EQ(body["messages"][2]["content"], "hi") << row.name;
    // Looks at the raw text because parsing would hide how the number was written. The setting is
    // a float, and 0.7F widened to double would print as 0.699999988079071, so the body must carry
    // the short form.
    EXPECT_EQ(model.requests().at(0).body.find("\"temperature\":0.7,\"max_tokens\":321") !=
                  std::string::npos,
              true)
        << model.requests().at(0).body;
  }
}

// The lookup with at() throws for a wire that is not in the map, so a new provider row fails here
// until its endpoint is added.
TEST_F(AgentEndToEnd, EachProviderRowHitsItsEndpoint) {
  const std::map<ModelWire, std::string> endpoints = {
      {ModelWire::Gateway, "/gateway/chat/stream"},
      {ModelWire::DeepSeek, "/chat/completions"},
      {ModelWire::OllamaCompat, "/v1/chat/completions"},
      {ModelWire::OllamaNative, "/api/chat"}};
  for (const ProviderRow& row : provider_rows()) {
    ScriptedModelServer model(row.wire, [](const ModelExchange&) { return ModelTurn::text("ok"); });
    ScopedEnv row_env;
    run(request(provider_setup(row.wire, model.url(), row_env), ArchitectRequestKind::Chat, "hi"));
    ASSERT_EQ(model.requests().size(), 1U) << row.name;
    EXPECT_EQ(model.requests()[0].path, endpoints.at(row.wire)) << row.name;
  }
}

// The index starts at 0. The first call is served and shows its two events; the stop comes while
// the second request is being answered, so that answer's call is not run and no third request
// follows. A cancelled run ends without a RunFailed event.
TEST_F(AgentEndToEnd, CancelledChatSendsNothingMore) {
  std::stop_source stop;
  ScriptedModelServer model(ModelWire::DeepSeek, [&](const ModelExchange& asked) {
    if (asked.index == 1) stop.request_stop();
    return ModelTurn::call("get_file_tree", {{"n", asked.index}});
  });
  const auto events = run(request(provider_setup(ModelWire::DeepSeek, model.url(), env),
                                  ArchitectRequestKind::Chat, "hi"),
                          stop.get_token());
  EXPECT_EQ(describe_events(events),
            (std::vector<std::string>{"ToolCallStarted get_file_tree",
                                      "ToolCallFinished get_file_tree ok"}));
  EXPECT_EQ(model.requests().size(), 2U);
}

}  // namespace
}  // namespace vy::app::test
