// The chat view on a real state and temporary workspace, its runs on the real agent loop and apply
// jobs, the model a scripted service on loopback; the view's own 50 ms poll loop drains them.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/assets/embedded_asset_source.h"
#include "app/assets/theme_palette.h"
#include "app/components/chat/chat_view.h"
#include "app/components/chat/panel/panel_colors.h"
#include "app/components/text_input/text_input_keys.h"
#include "app/state/chat/chat_records.h"
#include "app/state/recording_launcher.h"
#include "app/state/review_state.h"
#include "core/mcp/tools/stub_programs.h"
#include "support/scoped_env.h"
#include "support/scripted_model_server.h"
#include "support/temp_workspace.h"
#include "ui/platform/qt/test_window.h"

namespace vy::app::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using vy::test::ModelExchange;
using vy::test::ModelTurn;
using vy::test::ModelWire;
using vy::test::ScriptedModelServer;
using vy::test::StubPrograms;

// Passes only while src/value.js exports 42; with VY_MARKER it leaves that file and never ends.
constexpr std::string_view kTestScript =
    "const fs = require('fs');\n"
    "if (process.env.VY_MARKER) { fs.writeFileSync(process.env.VY_MARKER, 'x');"
    " setInterval(() => {}, 1000); return; }\n"
    "const value = require('./src/value.js');\n"
    "if (value !== 42) { console.error('expected 42, got ' + value); process.exit(1); }\n"
    "console.log('value ok');\n";

// Builds the JSON text the scripted model answers with when it proposes an edit. `value` is the
// complete new text of src/value.js, not just the number: edit_reply("fix", "x") gives
// {"summary":"fix","edits":[{"path":"src/value.js","contents":"x"}]}, with the keys in that order
// because the type is ordered_json.
std::string edit_reply(const std::string& summary, const std::string& value) {
  return ordered_json{{"summary", summary},
                      {"edits", {{{"path", "src/value.js"}, {"contents", value}}}}}
      .dump();
}

// A test follows one order: serve() to point the settings at a scripted model, then submit() or
// propose() plus an apply through act(), then wait_run_end(), and only then the checks on
// messages(), status(), proposal() and the files in `ws`. The helpers that return state return
// copies, so a snapshot taken after one run is not changed by the next.
class ChatRunRoad : public ::testing::Test, protected StateFixture {
 protected:
  void SetUp() override {
    // Proxy variables would send the loopback requests elsewhere, and provider variables from the
    // developer's shell would compete with what serve() sets. VY_MARKER has to be unset too, since
    // with it kTestScript never ends.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
          "VY_MARKER", "DEEPSEEK_API_KEY", "OLLAMA_BASE_URL", "OLLAMA_API_KEY", "OLLAMA_MODE"}) {
      env.set(name, std::nullopt);
    }
    // npm's update notice would otherwise add lines of its own to the output of the test command.
    env.set("NPM_CONFIG_UPDATE_NOTIFIER", "false").set("NO_UPDATE_NOTIFIER", "1");
    ws.write_file("notes.txt", "the answer is 42\n");
    // This script entry is what makes `npm test` run test.js, the command that apply with auto-fix
    // uses as its check.
    ws.write_file("package.json",
                  R"({"name":"road","version":"1.0.0","scripts":{"test":"node test.js"}})");
    ws.write_file("test.js", std::string(kTestScript));
    // The starting value fails kTestScript, because 1 is not 42. propose() names this exact text
    // as the original, so the file has to hold it when a proposal is to apply cleanly.
    ws.write_file("src/value.js", "module.exports = 1;\n");
    // The root and the asset source are set before the window exists, so the view finds them from
    // its first moment.
    state->workspace.write()->workspace_root = ws.root();
    t.app().set_asset_source(make_embedded_asset_source());
    ASSERT_TRUE(bind_text_input_keys(t.app()));
    // The view is created inside the window's builder and also kept in `view`, the handle that
    // act() and chat() go through.
    window = std::make_unique<ui::TestWindow>(t, ui::Size{400, 600},
                                              [this](ui::Window& w, ui::App& app) {
                                                view = ChatView::create(w, app, state);
                                                return ui::AnyView(view);
                                              });
  }

  // Starts a new scripted server and points the state at it, replacing the one from an earlier
  // call. Tests that loop over cases call it once per case, so each branch also resets what
  // another wire may have left behind. The script may capture locals by reference, so a run has to
  // end before those locals go out of scope.
  void serve(ModelWire wire, vy::test::ModelScript script) {
    model = std::make_unique<ScriptedModelServer>(wire, std::move(script));
    auto settings = state->provider_settings.write();
    settings->model = "scripted-model";
    // The gateway takes its address and token from the account, not from the provider settings.
    // The other two branches empty the account again, so that a session left by a gateway case
    // does not stay in force.
    if (wire == ModelWire::Gateway) {
      auto account = state->account.write();
      account->server_url = model->url();
      account->token = "session-token";
    } else if (wire == ModelWire::OllamaNative) {
      // Native Ollama is reached through the environment, as a user without settings has it.
      *state->account.write() = AccountSession{};
      settings->kind = ProviderKind::Ollama;
      // A key and address left by an earlier DeepSeek case would stay in the settings, so they are
      // cleared to leave the environment as the source.
      settings->api_key.clear();
      settings->base_url.clear();
      env.set("OLLAMA_BASE_URL", model->url()).set("OLLAMA_API_KEY", "");
    } else {
      *state->account.write() = AccountSession{};
      settings->kind = ProviderKind::DeepSeek;
      settings->api_key = "sk-test";
      settings->base_url = model->url();
    }
  }

  // Runs `f` on the view inside an app update, with the context that the view's methods need. Two
  // calls made in one `f` happen without the poll loop running between them, which the stopped
  // plain apply relies on.
  template <class F>
  void act(F f) {
    view.update(t.app(), [&](ChatView& v, ui::Context<ChatView>& cx) { f(v, cx); });
  }
  void submit(const std::string& text) {
    act([&](ChatView& v, ui::Context<ChatView>& cx) { v.submit_input(text, cx); });
  }
  const ChatView& chat() { return view.read(t.app()); }
  // Lets the poll loop run until the run has ended in the view.
  void wait_run_end() {
    // A view that is not busy meets the condition at once, so this has to come after the action
    // that starts the run. A timeout fails the test, but the ASSERT leaves only this helper: the
    // caller goes on to its own checks.
    ASSERT_TRUE(t.run_until([&] { return !chat().is_busy(); }, std::chrono::seconds(120)));
  }
  std::vector<ChatMessageView> messages() { return *state->chat_messages.read(); }
  std::string status() { return *state->status_text.read(); }
  Proposal proposal() { return *state->review.read(); }
  // The user's request and the proposal made for it (a conversation without a user message is
  // not saved).
  void propose(const std::string& proposed) {
    // Only the proposed text varies. The original is fixed at the text SetUp() writes, so a test
    // that has changed src/value.js must write that text back first, unless it wants the apply
    // refused as changed on disk. A proposed value of 2 applies but fails the test script, which
    // is how the auto-fix tests force a repair.
    ChatMessageView asked;
    asked.content = "make it 42";
    state->chat_messages.write()->push_back(asked);
    ProposalFile file{"src/value.js",           "module.exports = 1;\n", proposed, {}, {},
                      FileEditOperation::Update};
    set_review_proposal(*state, "make it 42", "set the value", {file});
  }
  std::vector<std::string> contents() {
    std::vector<std::string> out;
    for (const ChatMessageView& m : messages()) out.push_back(m.content);
    return out;
  }
  // The apply group's rows: in the conversation, and as the saved thread holds them.
  static std::vector<ChatActivityItem> stage_rows(const std::vector<ChatMessageView>& all) {
    // Returns the rows of the first matching group, so a conversation with two auto-fix runs would
    // show just the earlier one; the looping test opens a new chat for each pass. With no such
    // group the result is empty, which expect_ended() reports as a failure.
    for (const ChatMessageView& m : all) {
      if (m.title == "Apply with auto-fix") return m.activities;
    }
    return {};
  }
  // The messages of the current conversation's saved thread, as the file holds them.
  std::vector<ChatMessageView> saved_messages() {
    // Looks the thread up by the active id. No stored file, no active conversation or no matching
    // thread gives an empty list, which then differs from the view's messages in the caller's
    // comparison.
    const auto stored = on_disk(keys::kChatThreads);
    const std::optional<std::string> id = *state->active_thread_id.read();
    if (!stored || !id) return {};
    auto threads = chat_threads_from_json(*stored);
    EXPECT_TRUE(threads) << threads.error().message();
    if (!threads) return {};
    for (const ChatThread& thread : *threads) {
      if (thread.id == *id) return thread.messages;
    }
    return {};
  }
  // Takes the front thread of the file instead of searching by id, so it relies on the current
  // conversation being stored first. In the looping auto-fix test the second pass expects a Failed
  // last row, which the first pass's thread would not have.
  std::vector<ChatActivityItem> saved_stage_rows() {
    const auto stored = on_disk(keys::kChatThreads);
    if (!stored) return {};
    auto threads = chat_threads_from_json(*stored);
    EXPECT_TRUE(threads) << threads.error().message();
    if (!threads || threads->empty()) return {};
    return stage_rows(threads->front().messages);
  }
  // Every stage row has ended: Success but for the last one, which ends as `last`.
  static void expect_ended(const std::vector<ChatActivityItem>& rows, ActivityStatus last) {
    // An empty list would pass the loop without checking anything, so it is refused first. With
    // three rows and `last` as Failed, the expected statuses are Success, Success, Failed.
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].status, i + 1 == rows.size() ? last : ActivityStatus::Success)
          << rows[i].label;
    }
  }

  // Members are destroyed in reverse order of declaration: the window and the view handle go
  // before the app, the app before the model server, and the workspace directory last, once
  // nothing declared after it can still use it.
  test::TempWorkspace ws{"vy-chat-road"};
  StubPrograms docker{std::initializer_list<const char*>{}};  // only a Docker that never answers
  std::unique_ptr<ScriptedModelServer> model;
  ui::TestApp t;
  ui::Entity<ChatView> view;
  std::unique_ptr<ui::TestWindow> window;
};

TEST_F(ChatRunRoad, AQuestionReadsAFileAndAnswers) {
  serve(ModelWire::DeepSeek, [](const ModelExchange& asked) {
    // The first request of a run carries two messages. A tool call and its result add two more, so
    // the second request has four and falls through to the text answer.
    if (asked.messages == 2) return ModelTurn::call("read_file_excerpt", {{"path", "notes.txt"}});
    return ModelTurn::text("The answer is 42.", "The notes say 42.");
  });
  submit("What is the answer?");
  wait_run_end();

  const auto all = messages();
  // The expected order is question, answer, activity group, closing time line. The answer comes
  // before the group although the file was read before the answer was written.
  ASSERT_EQ(all.size(), 4U) << ::testing::PrintToString(contents());
  EXPECT_EQ(all[0].content, "What is the answer?");
  EXPECT_EQ(all[1].content, "The answer is 42.");
  EXPECT_EQ(all[1].reasoning, "The notes say 42.");
  EXPECT_FALSE(all[1].streaming);
  EXPECT_EQ(all[2].group_key, "run-1-group-1");
  EXPECT_EQ(all[2].title, "Assistant actions");
  ASSERT_EQ(all[2].activities.size(), 1U);
  EXPECT_EQ(all[2].activities[0].key, "read_file_excerpt");
  EXPECT_EQ(all[2].activities[0].status, ActivityStatus::Success);
  EXPECT_TRUE(all[3].content.starts_with("Run completed in ")) << all[3].content;
  EXPECT_EQ(status(), "Chat complete");
  // The answer has to be in the stored threads as well, not just in the view's state.
  const auto stored = on_disk(keys::kChatThreads);
  ASSERT_TRUE(stored.has_value());
  EXPECT_NE(stored->find("The answer is 42."), std::string::npos);
}

TEST_F(ChatRunRoad, AnEditInstallsTheProposalAndApplyWritesIt) {
  serve(ModelWire::DeepSeek, [](const ModelExchange&) {
    // The model's answer is plain text holding the edit as JSON. The run has to recognise it and
    // install a proposal; nothing is applied until apply_proposal() below.
    return ModelTurn::text(edit_reply("set the value", "module.exports = 42;\n"));
  });
  submit("change the value to 42");
  wait_run_end();
  const Proposal installed = proposal();
  ASSERT_EQ(installed.files.size(), 1U);
  EXPECT_EQ(installed.files[0].path, "src/value.js");
  EXPECT_EQ(installed.selected_file, "src/value.js");
  EXPECT_EQ(installed.request, "change the value to 42");
  {
    // The launcher's list is read under its mutex. The block ends the lock before the apply
    // starts, so it is not held while the poll loop runs.
    std::lock_guard lock(launcher->mutex);
    ASSERT_EQ(launcher->file_opens.size(), 1U);
  }
  EXPECT_EQ(status(), "Change set ready");

  act([](ChatView& v, ui::Context<ChatView>& cx) { v.apply_proposal(cx); });
  wait_run_end();
  EXPECT_EQ(ws.read_file("src/value.js"), "module.exports = 42;\n");
  EXPECT_EQ(proposal().outcome, "Applied successfully: written: src/value.js");
  // A successful apply empties the file list and leaves the outcome text, so the card has nothing
  // more to apply.
  EXPECT_TRUE(proposal().files.empty());
  EXPECT_EQ(status(), "Change set applied");
  const auto all = contents();
  ASSERT_GE(all.size(), 2U);
  // The result message comes just before the closing time line, hence the second to last position.
  EXPECT_EQ(all[all.size() - 2], "Change set applied");
  EXPECT_TRUE(all.back().starts_with("Apply completed in ")) << all.back();
}

// Both passes begin with a proposal of 2, which fails the test script. In the first the model's
// repair writes 42 and the next test run passes; in the second each repair writes 3, the three
// attempts are used up and the file goes back to 1.
TEST_F(ChatRunRoad, AutoFixRepairsFailingTestsOrRollsBack) {
  for (const bool repairs : {true, false}) {
    SCOPED_TRACE(repairs ? "repaired" : "keeps failing");
    // The first pass leaves 42 in the file, while propose() names 1 as the original. Without this
    // reset the second apply would be refused as changed on disk.
    ws.write_file("src/value.js", "module.exports = 1;\n");
    // Each pass needs its own conversation, since stage_rows() returns the first auto-fix group it
    // meets.
    act([](ChatView& v, ui::Context<ChatView>& cx) { v.new_chat(cx); });
    serve(ModelWire::DeepSeek, [&](const ModelExchange&) {
      return ModelTurn::text(
          edit_reply("fix", repairs ? "module.exports = 42;\n" : "module.exports = 3;\n"));
    });
    propose("module.exports = 2;\n");
    act([](ChatView& v, ui::Context<ChatView>& cx) { v.apply_proposal_with_auto_heal(cx); });
    wait_run_end();

    const auto all = messages();
    std::vector<std::string> stages;
    for (const ChatMessageView& m : all) {
      if (m.title != "Apply with auto-fix") continue;
      for (const ChatActivityItem& row : m.activities) stages.push_back(row.label);
    }
    ASSERT_FALSE(stages.empty());
    // The count in a stage label is repairs made out of three allowed: 0/3 while the proposal
    // itself is written, 1/3 once the first repair is in.
    EXPECT_EQ(stages.front(), "Stage: Applying edits (0/3)");
    const Proposal after = proposal();
    EXPECT_FALSE(after.applying);
    std::vector<std::string> commands;
    for (const ProposalCommandResult& r : after.command_results) commands.push_back(r.label);
    // The results kept on the proposal must show that the check really ran, in addition to what
    // the stage labels say.
    EXPECT_NE(std::find(commands.begin(), commands.end(), "$ npm test"), commands.end());
    // The group reads completed or failed, never running, here and in the saved thread.
    const ActivityStatus last = repairs ? ActivityStatus::Success : ActivityStatus::Failed;
    expect_ended(stage_rows(all), last);
    expect_ended(saved_stage_rows(), last);
    if (repairs) {
      // Tests running at 1/3 prove that the first proposal failed and that the repaired text was
      // checked again, not just written.
      EXPECT_NE(std::find(stages.begin(), stages.end(), "Stage: Running tests (1/3)"),
                stages.end());
      EXPECT_EQ(after.outcome, "Applied successfully to src/value.js");
      EXPECT_TRUE(after.files.empty());
      EXPECT_EQ(ws.read_file("src/value.js"), "module.exports = 42;\n");
      EXPECT_EQ(status(), "Apply with auto-fix completed");
    } else {
      EXPECT_EQ(after.apply_status, "Rolled back after failed auto-heal");
      EXPECT_TRUE(after.outcome->starts_with("Auto-heal failed. Rolled back. Last error: "))
          << *after.outcome;
      // After a rollback the proposal keeps its file, unlike after a success, where the list is
      // emptied.
      EXPECT_EQ(after.files.size(), 1U);
      EXPECT_EQ(ws.read_file("src/value.js"), "module.exports = 1;\n");
      EXPECT_EQ(status(), "Apply with auto-fix rolled back changes");
    }
  }
}

// The user saves their own text into the proposal's file while the model works on the first
// repair: no later fix overwrites it, the rollback leaves it, and the card says so.
TEST_F(ChatRunRoad, AHandEditOfATargetDuringARepairIsKeptAndNamedOnTheCard) {
  // The user's value is 7, so the test script goes on failing after the hand edit. That carries
  // the run through its remaining repairs to the rollback, where keeping the file matters.
  const std::string mine = "module.exports = 7; // mine\n";
  std::size_t repairs = 0;
  serve(ModelWire::DeepSeek, [&](const ModelExchange&) {
    // The write happens while the first repair request is being answered: after the proposal's 2
    // was applied and before the repair's 3 could be written.
    if (repairs++ == 0) ws.write_file("src/value.js", mine);
    return ModelTurn::text(edit_reply("fix", "module.exports = 3;\n"));
  });
  propose("module.exports = 2;\n");
  act([](ChatView& v, ui::Context<ChatView>& cx) { v.apply_proposal_with_auto_heal(cx); });
  wait_run_end();
  // The script counts requests, so three means the run used up all its repairs and did not end at
  // the first one that met the user's text.
  EXPECT_EQ(repairs, 3U);
  // The rollback would normally restore 1. The file still holds the user's 7, neither the original
  // nor the model's 3.
  EXPECT_EQ(ws.read_file("src/value.js"), mine);
  const Proposal after = proposal();
  ASSERT_TRUE(after.outcome);
  EXPECT_TRUE(after.outcome->starts_with("Auto-heal failed. Rolled back. Last error: "))
      << *after.outcome;
  EXPECT_TRUE(after.outcome->ends_with(" Kept your changes to: src/value.js")) << *after.outcome;
}

// A check that prints a tool's notice on stderr and the failing test on stdout: the repair request
// carries both, and the rows of every stage end.
TEST_F(ChatRunRoad, AutoFixRepairSeesBothStreamsAndEveryStageEnds) {
  // This version of the script prints the notice on stderr whether the test passes or fails, and
  // puts the failure on stdout. Output on stderr must therefore neither hide the failing line nor
  // count as a failure by itself.
  ws.write_file(
      "test.js",
      "const value = require('./src/value.js');\n"
      "console.error('npm notice New minor version of npm available! 10.2.4 -> 10.9.2');\n"
      "if (value !== 42) { console.log('FAIL value.test: expected 42, got ' + value);"
      " process.exit(1); }\n"
      "console.log('PASS value.test');\n");
  serve(ModelWire::DeepSeek, [](const ModelExchange&) {
    return ModelTurn::text(edit_reply("fix", "module.exports = 42;\n"));
  });
  propose("module.exports = 2;\n");
  act([](ChatView& v, ui::Context<ChatView>& cx) { v.apply_proposal_with_auto_heal(cx); });
  wait_run_end();

  const auto bodies = model->bodies();
  // One request means that the first repair was enough: 2 failed, 42 passed.
  ASSERT_EQ(bodies.size(), 1U);
  // The last message of the request body is the one that carries the command output to the model.
  const std::string repair = bodies[0]["messages"].back()["content"].get<std::string>();
  const std::size_t notice = repair.find("stderr:\nnpm notice New minor version of npm");
  const std::size_t failing = repair.find("stdout:\n");
  EXPECT_NE(notice, std::string::npos) << repair;
  EXPECT_NE(failing, std::string::npos) << repair;
  // The stderr section has to come before the stdout section. The search for the failing line
  // below starts at the stdout heading, so a match there cannot come from the stderr part.
  EXPECT_LT(notice, failing) << repair;
  EXPECT_NE(repair.find("FAIL value.test: expected 42, got 2", failing), std::string::npos)
      << repair;

  EXPECT_EQ(proposal().outcome, "Applied successfully to src/value.js");
  expect_ended(stage_rows(messages()), ActivityStatus::Success);
  expect_ended(saved_stage_rows(), ActivityStatus::Success);
  // The last row still carries the repair count: one of three was needed.
  EXPECT_EQ(stage_rows(messages()).back().label, "Stage: Completed (1/3)");
}

// What a tool call could not do reaches the model and the row in plain words: an unknown tool by
// its name alone (no invisible marks), broken arguments by the reader's message.
TEST_F(ChatRunRoad, ToolCallFaultsReachTheModelInPlainWords) {
  serve(ModelWire::DeepSeek, [](const ModelExchange& asked) {
    // The script walks through three requests by their message count: an unknown tool at 2, broken
    // arguments at 4, and a text answer after that. Each fault is returned to the model as a tool
    // result, so the run goes on instead of ending.
    if (asked.messages == 2) return ModelTurn::call("run_tests", {{"program", "npm"}});
    if (asked.messages == 4) {
      // The arguments lack their closing brace. The text is 19 characters long, which is where the
      // "column 19" checked below comes from.
      return ModelTurn::call_with_arguments_text("read_file_excerpt", R"({"path":"notes.txt")");
    }
    return ModelTurn::text("Nothing could be read.");
  });
  submit("What is the answer?");
  wait_run_end();

  std::vector<std::string> results;
  for (const ordered_json& body : model->bodies()) {
    // The last message of each request is what the model was newly told. The first entry is from
    // before any call, so the two faults are in entries 1 and 2.
    results.push_back(body["messages"].back()["content"].get<std::string>());
  }
  ASSERT_EQ(results.size(), 3U);
  EXPECT_NE(results[1].find(R"("stderr":"Unknown tool: run_tests")"), std::string::npos)
      << results[1];
  EXPECT_NE(results[2].find(R"("stderr":"invalid tool arguments: EOF while parsing an object)"),
            std::string::npos)
      << results[2];
  std::vector<ChatActivityItem> rows;
  for (const ChatMessageView& m : messages()) {
    // Both failed calls are expected as two rows of one activity group.
    if (m.compact) rows = m.activities;
  }
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0].status, ActivityStatus::Failed);
  // The row puts the call's own argument, npm, before the fault, while the model's result above
  // has the fault alone in its stderr field.
  EXPECT_EQ(rows[0].detail, "npm - Unknown tool: run_tests");
  EXPECT_EQ(rows[1].status, ActivityStatus::Failed);
  EXPECT_TRUE(
      rows[1].detail.ends_with(" - invalid tool arguments: EOF while parsing an object at "
                               "line 1 column 19"))
      << rows[1].detail;
}

TEST_F(ChatRunRoad, AStoppedAutoFixRollsBackBeforeItReportsTheCancel) {
  // The marker goes into a workspace of its own, so it does not appear among the files that the
  // run works on.
  test::TempWorkspace markers{"vy-chat-marker"};
  env.set("VY_MARKER", markers.path("started").string());
  serve(ModelWire::DeepSeek,
        [](const ModelExchange&) { return ModelTurn::text(edit_reply("fix", "x")); });
  propose("module.exports = 2;\n");
  act([](ChatView& v, ui::Context<ChatView>& cx) { v.apply_proposal_with_auto_heal(cx); });
  // The marker exists only once the test script is running. By then the proposal's 2 has been
  // written, so the stop comes at a point where there is something to roll back.
  ASSERT_TRUE(
      t.run_until([&] { return fs::exists(markers.path("started")); }, std::chrono::seconds(60)));
  act([](ChatView& v, ui::Context<ChatView>& cx) { v.stop_run(cx); });
  // These checks come straight after the stop, before the poll loop runs again. A stop during an
  // apply is a request: the view stays busy and the proposal stays applying until the current step
  // has ended and the rollback is done.
  EXPECT_TRUE(chat().is_busy());
  EXPECT_TRUE(proposal().applying);
  EXPECT_EQ(proposal().apply_status, "Finishing the current step…");
  wait_run_end();
  // The file is back at its original text by the time the run ends as cancelled.
  EXPECT_EQ(ws.read_file("src/value.js"), "module.exports = 1;\n");
  EXPECT_EQ(proposal().outcome, "Apply with auto-fix cancelled");
  EXPECT_EQ(status(), "Assistant run cancelled");
  EXPECT_TRUE(contents().back().starts_with("Run stopped manually in ")) << contents().back();
}

// Stopping a plain apply does not leave half of a change set behind: both files are written and
// the run reports success, not a cancel.
TEST_F(ChatRunRoad, AStoppedPlainApplyStillWritesEveryFile) {
  ws.write_file("src/other.js", "old\n");
  ProposalFile value{
      "src/value.js",           "module.exports = 1;\n", "module.exports = 42;\n", {}, {},
      FileEditOperation::Update};
  ProposalFile other{"src/other.js", "old\n", "new\n", {}, {}, FileEditOperation::Update};
  set_review_proposal(*state, "req", "sum", {value, other});
  // Apply and stop share one update, so the stop arrives before the poll loop could collect any
  // result of the apply.
  act([](ChatView& v, ui::Context<ChatView>& cx) {
    v.apply_proposal(cx);
    v.stop_run(cx);
  });
  wait_run_end();
  EXPECT_EQ(ws.read_file("src/value.js"), "module.exports = 42;\n");
  EXPECT_EQ(ws.read_file("src/other.js"), "new\n");
  EXPECT_EQ(proposal().outcome, "Applied successfully: written: src/value.js, src/other.js");
  EXPECT_EQ(status(), "Change set applied");
}

TEST_F(ChatRunRoad, GatewayRateLimitAndToolLimitGiveTheirTexts) {
  struct Case {
    ModelWire wire;
    vy::test::ModelScript script;
    std::string text;
  };
  const std::vector<Case> cases = {
      {ModelWire::Gateway, [](const ModelExchange&) { return ModelTurn::failure(429); },
       "The provider API returned rate limit 429. The upstream server or model quota has been "
       "exceeded, so the request was stopped."},
      {ModelWire::DeepSeek,
       [](const ModelExchange& asked) {
         // The model never answers with text, so the limit is what ends the run. The request index
         // goes into the path, so each call has different arguments.
         return ModelTurn::call("get_file_tree", {{"path", std::to_string(asked.index)}});
       },
       "The assistant reached the per-run tool call limit and the run was stopped."},
  };
  for (const Case& c : cases) {
    // A fresh conversation keeps the answer at index 1, right after the question.
    act([](ChatView& v, ui::Context<ChatView>& cx) { v.new_chat(cx); });
    serve(c.wire, c.script);
    submit("What is here?");
    wait_run_end();
    // The same text appears twice with different leads: "[error] " in the conversation and "Chat
    // error: " in the status line.
    EXPECT_EQ(messages()[1].content, "[error] " + c.text);
    EXPECT_EQ(status(), "Chat error: " + c.text);
  }
}

// However a run ends, its answer's pill and its activity group say how: a failed run is never
// drawn as "ready" or "done" in the success colour; a completed or stopped one keeps those looks.
// A failure's text names its cause in the UI's language; the answer keeps what it received
// whatever ended it, and the group counts every call it made.
TEST_F(ChatRunRoad, EveryRunEndShowsItsOutcomeOnTheAnswerAndTheGroup) {
  // The expected colours are worked out from the theme in use, by the same functions the panel's
  // colours come from, instead of being written down as numbers.
  const PanelColors c = panel_colors(theme_palette(*state->theme_mode.read()));
  test::TempWorkspace markers{"vy-chat-marker"};
  const fs::path task_started = markers.path("started");
  // Each run reads the tree first, so every run has an activity group whose one row succeeded.
  auto after_a_call = [](ModelTurn then) {
    // The turn is captured by value because the script runs on the server long after this helper
    // has returned.
    return [then](const ModelExchange& asked) {
      return asked.messages == 2 ? ModelTurn::call("get_file_tree", {}) : then;
    };
  };
  // The streamed answer as `then` (its whole-answer fall-back failing) after a call.
  auto streamed_after_a_call = [](ModelTurn then) {
    return [then](const ModelExchange& asked) {
      if (asked.messages == 2) return ModelTurn::call("get_file_tree", {});
      // When a stream breaks, the run asks again for the whole answer without streaming. Failing
      // that second request keeps the broken stream as the outcome; otherwise the run could
      // recover and end as completed.
      return asked.stream ? then : ModelTurn::failure(500);
    };
  };
  // Native Ollama has no calls of its own: its rows answer at once.
  auto streamed = [](ModelTurn then) {
    return [then](const ModelExchange& asked) {
      return asked.stream ? then : ModelTurn::failure(500);
    };
  };
  auto text_and_call = [](std::string text, ModelTurn call) {
    // The text is copied into `content` before it is moved into `pieces`; the other way round
    // `content` would get a moved-from string.
    call.content = text;
    call.pieces = {std::move(text)};
    return call;
  };
  ModelTurn slow = ModelTurn::text("");
  // Forty pieces with a 100 ms delay spread the answer over about four seconds, enough for the
  // test to see the first words and stop the run before the last.
  for (int i = 0; i < 40; ++i) slow.pieces.push_back("word" + std::to_string(i) + " ");
  slow.chunk_delay = std::chrono::milliseconds(100);
  // How a case starts its run and whether the test interrupts it. The two apply values use a file
  // that changes between the proposal and the apply.
  enum class Start { Ask, AskAndStop, AskAndStopInACall, ApplyAChangedFile, AutoFixAChangedFile };
  // English, then Russian.
  using Pair = std::array<std::string, 2>;
  // One run and what must be seen after it, with both languages in each Pair. `progress` and
  // `wire` come last because they have defaults, so most rows can leave them out.
  struct Case {
    const char* name;
    vy::test::ModelScript script;
    Start start;
    Pair pill;
    ui::Rgba pill_color;
    Pair group;  // empty: the run has no activity group
    ui::Rgba group_color;
    Pair answer;         // empty: not looked at
    Pair status;         // empty: not looked at
    Pair progress = {};  // the group's count; empty: not looked at
    ModelWire wire = ModelWire::DeepSeek;
  };
  // The Russian texts use one word where English has two: the pill's "error" and the group's
  // "failed" are both "ошибка", and "ready" and "done" are both "готово".
  const Pair error_pill = {"error", "ошибка"}, failed_group = {"failed", "ошибка"};
  const Pair one_done = {"1/1 completed", "1/1 завершено"};
  const Pair error_mark = {"[error] ", "[ошибка] "};
  const Pair chat_error = {"Chat error: ", "Ошибка ассистента: "};
  const Pair closed_early = {"The connection closed before the answer was complete",
                             "Соединение закрылось до конца ответа"};
  const Pair cut_early = {
      "The answer was cut off: the connection closed before the answer was complete",
      "Ответ оборван: соединение закрылось до конца ответа"};
  const Pair cut_unreadable = {
      "The answer was cut off: the model service's answer could not be read",
      "Ответ оборван: ответ сервиса модели не удалось прочитать"};
  const Pair status_500 = {"The model service answered with status 500: scripted failure",
                           "Сервис модели ответил статусом 500: scripted failure"};
  const Pair tool_limit = {
      "The assistant reached the per-run tool call limit and the run was stopped.",
      "Ассистент достиг лимита вызовов инструментов за один запуск, и запуск остановлен."};
  const Pair changed = {
      "Apply failed: file changed on disk since the proposal was made: src/value.js",
      "Не удалось применить: файл изменился на диске после того, как было сделано предложение: "
      "src/value.js"};
  const Pair heal_changed = {
      "Apply with auto-fix failed: file changed on disk since the proposal was made: "
      "src/value.js",
      "Применение + исправление завершилось ошибкой: файл изменился на диске после того, как "
      "было сделано предложение: src/value.js"};
  const std::string told = "Running the slow tests first.";
  // A line of text and a call each step, past the run's limit of 24 steps: the 25th is refused.
  std::string steps_text;
  // The loop includes 24, so the text runs from "Step 0. " to "Step 24. ", 25 steps in all. The
  // text of the refused 25th step stays in the answer, while the group counts the 24 calls that
  // were made.
  for (int i = 0; i <= 24; ++i) steps_text += "Step " + std::to_string(i) + ". ";
  const auto a_call_a_step = [text_and_call](const ModelExchange& asked) {
    // The request index starts at 0 and goes into both the text and the arguments, so the answer
    // shows the order of the steps and no two calls are alike.
    return text_and_call("Step " + std::to_string(asked.index) + ". ",
                         ModelTurn::call("get_file_tree", {{"max_entries", asked.index + 1}}));
  };
  // Joins the texts language by language. both(chat_error, status_500) gives "Chat error: The
  // model service answered with status 500: scripted failure" as its English half.
  auto both = [](const Pair& head, const Pair& tail) {
    return Pair{head[0] + tail[0], head[1] + tail[1]};
  };
  const Pair half = {"Half of the ", "Half of the "};
  // The broken streams differ in how much arrives. With a cut or an unreadable piece after the
  // first one, the answer keeps "Half of the "; a stream that lacks just its end marker keeps
  // "Half of the answer." In each the reason follows after a blank line.
  const std::vector<Case> cases = {
      {"completed",
       after_a_call(ModelTurn::text("All good.")),
       Start::Ask,
       {"ready", "готово"},
       c.success,
       {"done", "готово"},
       c.success,
       {"All good.", "All good."},
       {"Chat complete", "Диалог завершен"},
       one_done},
      {"provider error", after_a_call(ModelTurn::failure(500)), Start::Ask, error_pill, c.danger,
       failed_group, c.danger, both(error_mark, status_500), both(chat_error, status_500)},
      {"a 500 after streamed text and a tool call",
       [&](const ModelExchange& asked) {
         // The first turn brings text and a call, and the next request fails. The answer must keep
         // the text already shown and add the error after a blank line, with the finished call
         // still counted as 1/1.
         if (asked.messages == 2) return text_and_call(told, ModelTurn::call("get_file_tree", {}));
         return ModelTurn::failure(500);
       },
       Start::Ask, error_pill, c.danger, failed_group, c.danger,
       both({told + "\n\n" + error_mark[0], told + "\n\n" + error_mark[1]}, status_500),
       both(chat_error, status_500), one_done},
      {"tool-call limit",
       [](const ModelExchange& asked) {
         // Here the calls come without any text, so there is no streamed answer to keep when the
         // limit ends the run.
         return ModelTurn::call("get_file_tree", {{"max_depth", asked.index + 1}});
       },
       Start::Ask,
       error_pill,
       c.danger,
       failed_group,
       c.danger,
       {},
       {}},
      {"tool-call limit after text",
       a_call_a_step,
       Start::Ask,
       error_pill,
       c.danger,
       failed_group,
       c.danger,
       both({steps_text + "\n\n" + error_mark[0], steps_text + "\n\n" + error_mark[1]}, tool_limit),
       both(chat_error, tool_limit),
       {"24/24 completed", "24/24 завершено"}},
      {"cut stream, no text", after_a_call(ModelTurn::cut_off("never whole")), Start::Ask,
       error_pill, c.danger, failed_group, c.danger, both(error_mark, closed_early),
       both(chat_error, closed_early)},
      {"cut stream after text, the fall-back failing",
       streamed_after_a_call(ModelTurn::cut_after({"Half of the ", "answer."}, 1)), Start::Ask,
       error_pill, c.danger, failed_group, c.danger,
       both({"Half of the \n\n", "Half of the \n\n"}, cut_early), both(chat_error, cut_early)},
      {"a stream without its end marker",
       streamed_after_a_call(ModelTurn::unmarked({"Half of the ", "answer."})), Start::Ask,
       error_pill, c.danger, failed_group, c.danger,
       both({"Half of the answer.\n\n", "Half of the answer.\n\n"}, cut_early),
       both(chat_error, cut_early), one_done},
      {"a native Ollama stream without its last line",
       streamed(ModelTurn::unmarked({"Half of the ", "answer."})),
       Start::Ask,
       error_pill,
       c.danger,
       {},
       c.danger,
       both({"Half of the answer.\n\n", "Half of the answer.\n\n"}, cut_early),
       both(chat_error, cut_early),
       {},
       ModelWire::OllamaNative},
      {"an unreadable event mid-stream",
       streamed_after_a_call(ModelTurn::unreadable({"Half of the ", "answer."}, 1)), Start::Ask,
       error_pill, c.danger, failed_group, c.danger,
       both({"Half of the \n\n", "Half of the \n\n"}, cut_unreadable),
       both(chat_error, cut_unreadable), one_done},
      {"an unreadable line mid-stream of native Ollama",
       streamed(ModelTurn::unreadable({"Half of the ", "answer."}, 1)),
       Start::Ask,
       error_pill,
       c.danger,
       {},
       c.danger,
       both(half, {"\n\n" + cut_unreadable[0], "\n\n" + cut_unreadable[1]}),
       both(chat_error, cut_unreadable),
       {},
       ModelWire::OllamaNative},
      {"stopped",
       after_a_call(slow),
       Start::AskAndStop,
       {"ready", "готово"},
       c.success,
       {"done", "готово"},
       c.success,
       {},
       {"Assistant run cancelled", "Запуск ассистента отменен"},
       one_done},
      {"stopped during a tool call",
       [&](const ModelExchange& asked) {
         // A second request would mean that the stop did not end the run during the call. Its text
         // would then show up in the answer and break the comparison.
         if (asked.messages != 2) return ModelTurn::text("never asked");
         // The task of kind "test" runs the workspace's test script, which VY_MARKER keeps from
         // ending, so the stop finds the call still open.
         return text_and_call(told, ModelTurn::call("run_workspace_task", {{"kind", "test"}}));
       },
       Start::AskAndStopInACall,
       {"ready", "готово"},
       c.success,
       {"stopped", "остановлено"},
       c.text_muted,
       {told + "\n[cancelled]", told + "\n[отменено]"},
       {"Assistant run cancelled", "Запуск ассистента отменен"},
       one_done},
      {"plain apply of a file changed since the proposal",
       after_a_call(ModelTurn::text("")),
       Start::ApplyAChangedFile,
       error_pill,
       c.danger,
       {},
       c.danger,
       both(error_mark, changed),
       changed},
      {"apply with auto-fix of a file changed since the proposal",
       after_a_call(ModelTurn::text("")),
       Start::AutoFixAChangedFile,
       error_pill,
       c.danger,
       {},
       c.danger,
       both(error_mark, heal_changed),
       heal_changed},
  };
  // Both languages run on the same fixture, so each pass has to undo what earlier cases left in
  // the conversation, the server, the file and the environment.
  for (const std::size_t lang : {0U, 1U}) {
    const bool russian = lang == 1;
    // The locale is set before the run because its texts are compared both in the state and in the
    // saved thread. serve() writes other fields of the same settings and leaves this one alone.
    state->provider_settings.write()->locale = russian ? "ru-RU" : "en";
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.name) + (russian ? " (ru)" : " (en)"));
      act([](ChatView& v, ui::Context<ChatView>& cx) { v.new_chat(cx); });
      serve(k.wire, k.script);
      // The apply cases leave 7 in the file, while propose() counts on 1 as the original.
      ws.write_file("src/value.js", "module.exports = 1;\n");
      const bool applies =
          k.start == Start::ApplyAChangedFile || k.start == Start::AutoFixAChangedFile;
      if (k.start == Start::AskAndStopInACall) {
        // The marker from the English pass would still be there in the Russian one, and the wait
        // for it below would end before the new task had started.
        fs::remove(task_started);
        env.set("VY_MARKER", task_started.string());
      }
      if (applies) {
        propose("module.exports = 42;\n");
        // The proposal was made against 1 and the disk now holds 7, so both kinds of apply must
        // refuse to write.
        ws.write_file("src/value.js", "module.exports = 7;\n");
        act([&](ChatView& v, ui::Context<ChatView>& cx) {
          if (k.start == Start::ApplyAChangedFile) {
            v.apply_proposal(cx);
          } else {
            v.apply_proposal_with_auto_heal(cx);
          }
        });
      } else {
        submit("What is here?");
      }
      if (k.start == Start::AskAndStop) {
        // Waits until the answer at index 1 has some text, so that the stop lands in the middle of
        // the stream and not before it.
        ASSERT_TRUE(
            t.run_until([&] { return messages().size() > 1 && !messages()[1].content.empty(); },
                        std::chrono::seconds(120)));
        act([](ChatView& v, ui::Context<ChatView>& cx) { v.stop_run(cx); });
      }
      if (k.start == Start::AskAndStopInACall) {
        // The test task has started and never ends by itself.
        ASSERT_TRUE(
            t.run_until([&] { return fs::exists(task_started); }, std::chrono::seconds(120)));
        act([](ChatView& v, ui::Context<ChatView>& cx) { v.stop_run(cx); });
        // Cleared once the task has been stopped, so that test scripts in later cases end by
        // themselves. A process that is already running keeps its own copy of the environment.
        env.set("VY_MARKER", std::nullopt);
      }
      wait_run_end();
      const auto all = messages();
      // The shortest conversation here is the request, the answer or error, and the closing time
      // line.
      ASSERT_GE(all.size(), 3U) << ::testing::PrintToString(contents());
      // The run's answer is its last assistant message; its group the first activity group.
      const auto answer = std::find_if(all.rbegin(), all.rend(), [](const ChatMessageView& m) {
        return m.role == ChatRole::Assistant;
      });
      ASSERT_NE(answer, all.rend());
      const auto group =
          std::find_if(all.begin(), all.end(), [](const ChatMessageView& m) { return m.compact; });
      if (!k.answer[lang].empty()) {
        EXPECT_EQ(answer->content, k.answer[lang]);
      }
      if (!k.status[lang].empty()) {
        EXPECT_EQ(status(), k.status[lang]);
      }
      // The danger colour doubles as the table's mark for a failed run, so these checks need no
      // field of their own. Stopped runs have the success colour and are left out.
      if (k.pill_color == c.danger) {
        EXPECT_TRUE(answer->run_failed);
        EXPECT_TRUE(all.back().content.starts_with(russian ? "Запуск завершился ошибкой за "
                                                           : "Run failed in "))
            << all.back().content;
      }
      if (applies) {
        // For an apply the proposal's outcome and the status line carry the same text, so the
        // table states it once.
        EXPECT_EQ(proposal().outcome, k.status[lang]);
        EXPECT_FALSE(proposal().applying);
        // The refused apply must leave the changed text as it was: neither the proposed 42 nor the
        // original 1.
        EXPECT_EQ(ws.read_file("src/value.js"), "module.exports = 7;\n");
      }
      // No row of the run still runs.
      for (const ChatMessageView& m : all) {
        for (const ChatActivityItem& row : m.activities) {
          EXPECT_NE(row.status, ActivityStatus::Running) << row.label;
        }
      }
      // The stored thread says what the view says.
      EXPECT_EQ(saved_messages(), all);
      // The texts and colours below are read from what the window has drawn, so the final state
      // has to be drawn first.
      window->draw_if_needed();
      // Collects the words that may appear, each with its colour. The loop below requires them,
      // and the last loop uses the same list to decide which state words must be absent.
      std::vector<std::pair<std::string, ui::Rgba>> shown = {{k.pill[lang], k.pill_color}};
      if (!k.group[lang].empty()) {
        ASSERT_NE(group, all.end());
        ASSERT_FALSE(group->activities.empty());
        shown.push_back({k.group[lang], k.group_color});
      }
      if (!k.progress[lang].empty()) {
        EXPECT_TRUE(window->find_by_text(k.progress[lang]))
            << k.progress[lang] << ::testing::PrintToString(window->all_texts());
      }
      for (const auto& [word, color] : shown) {
        const auto found = window->find_all_by_text(word);
        ASSERT_FALSE(found.empty()) << word << ::testing::PrintToString(window->all_texts());
        // Each element with the word is checked, since in Russian the pill and the group can show
        // the same one. They share a colour in those cases, so one expected value fits both.
        for (const auto& element : found) EXPECT_EQ(element.text_style.color, color) << word;
      }
      // The Russian list is shorter because it has one word each for ready and done and for error
      // and failed.
      const std::vector<std::string> words =
          russian
              ? std::vector<std::string>{"готово", "ошибка", "поток", "выполняется", "остановлено"}
              : std::vector<std::string>{"ready",  "error",   "streaming", "done",
                                         "failed", "running", "stopped"};
      for (const std::string& other : words) {
        // A completed run in English shows "ready" and "done", so "error", "streaming", "failed",
        // "running" and "stopped" must not be found. This catches a label left over from while the
        // run was going on.
        const bool expected = std::any_of(shown.begin(), shown.end(),
                                          [&](const auto& pair) { return pair.first == other; });
        if (!expected) {
          EXPECT_FALSE(window->find_by_text(other)) << other;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vy::app::testing
