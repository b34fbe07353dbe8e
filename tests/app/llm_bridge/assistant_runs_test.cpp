/*
 * Checks the layer between the application state and the assistant's jobs: what is gathered from
 * the state for the model, how jobs are started from it, and how their results and stages become
 * run events. Started jobs give back a handle, which drain() joins and empties. Tests of the event
 * plumbing need no state or model and use run_to_end with a JobEvents built on the sender they are
 * given. The labels of the edit cycle are checked both directly and through CycleReporter.
 */
#include "app/llm_bridge/assistant_runs.h"

#include <gtest/gtest.h>

#include "app/llm_bridge/cycle_job.h"
#include "bridge_harness.h"
#include "support/temp_workspace.h"

namespace vy::app::test {
namespace {

using vy::test::ModelExchange;
using vy::test::ModelTurn;
using vy::test::ScopedEnv;
using vy::test::ScriptedModelServer;
using vy::test::TempWorkspace;

// The credential store lives in memory, so the tests leave the user's stored keys alone.
std::shared_ptr<AppState> new_state() {
  return std::make_shared<AppState>(std::make_shared<Runtime>(2), unwired_job_launcher(),
                                    std::make_shared<MemoryCredentialStore>());
}

GraphNode file_node(NodeIndex id, std::string path) {
  GraphNode node;
  node.id = id;
  node.kind = NodeKind::file(std::move(path));
  return node;
}

Problem problem(std::string path, std::uint32_t line, std::uint32_t column, std::string message) {
  Problem p;
  p.file_path = std::move(path);
  p.line = line;
  p.column = column;
  p.message = std::move(message);
  return p;
}

// Joins before reading. try_recv does not wait, so reading while the job still ran could stop at a
// short gap and miss the later events.
std::vector<ChatRunEvent> drain(AssistantRunHandle& handle) {
  handle.task.join();
  std::vector<ChatRunEvent> events;
  while (auto next = handle.events.try_recv()) events.push_back(std::move(*next));
  return events;
}

// The sources are taken in the order active file, open documents, problems, graph. Blank paths and
// repeats are dropped, and the list ends at 12. In the last case z.rs comes from the active file,
// b.rs from the documents, a.rs from the problems and g0 from the graph; the second z.rs, the
// second b.rs and the blank add nothing. Fifteen documents use up all 12 places, so no graph file
// gets in.
TEST(AssistantRuns, FocusFilesKeepTheSourcesPriority) {
  struct Case {
    std::string name;
    std::optional<std::string> active;
    std::vector<std::string> documents;
    std::vector<std::string> problems;
    std::size_t graph_files;
    std::vector<std::string> expected;
  };
  std::vector<std::string> fifteen;
  for (int i = 0; i < 15; ++i) fifteen.push_back("doc" + std::to_string(i));
  std::vector<std::string> first_twelve(fifteen.begin(), fifteen.begin() + 12);
  std::vector<std::string> graph_twelve;
  for (int i = 0; i < 12; ++i) graph_twelve.push_back("g" + std::to_string(i));
  const std::vector<Case> cases = {
      {"graph only", std::nullopt, {}, {}, 30, graph_twelve},
      {"fifteen documents", std::nullopt, fifteen, {}, 3, first_twelve},
      {"order of the sources",
       "z.rs",
       {"b.rs", "z.rs"},
       {" ", "a.rs", "b.rs"},
       1,
       {"z.rs", "b.rs", "a.rs", "g0"}},
  };
  for (const Case& c : cases) {
    auto state = new_state();
    *state->active_file.write() = c.active;
    for (const std::string& path : c.documents) {
      state->open_documents.write()->push_back(
          OpenDocument{.path = path, .text = {}, .saved_text = {}});
    }
    for (const std::string& path : c.problems) {
      state->problems.write()->problems.push_back(problem(path, 0, 0, "m"));
    }
    for (std::size_t i = 0; i < c.graph_files; ++i) {
      state->graph_snapshot.write()->nodes.push_back(
          file_node(static_cast<NodeIndex>(i), "g" + std::to_string(i)));
    }
    EXPECT_EQ(agent_focus_files(*state), c.expected) << c.name;
  }
}

TEST(AssistantRuns, ProblemsDigest) {
  auto state = new_state();
  state->problems.write()->summary = "No problems";
  EXPECT_EQ(problems_digest(*state), "No problems");
  for (std::uint32_t i = 0; i < 25; ++i) {
    state->problems.write()->problems.push_back(
        problem("src/a.rs", i, 2, "bad " + std::to_string(i)));
  }
  const std::string digest = problems_digest(*state);
  EXPECT_TRUE(digest.starts_with("src/a.rs:1:3 bad 0\nsrc/a.rs:2:3 bad 1\n"));
  EXPECT_TRUE(digest.ends_with("src/a.rs:20:3 bad 19"));
  EXPECT_EQ(std::count(digest.begin(), digest.end(), '\n'), 19);
}

// One state goes through the whole sequence, and the order matters: the edit run gives the
// proposal, the proposal becomes the review, applying it changes a.txt, and that change is what
// makes the last job refuse.
TEST(AssistantRuns, StartedJobsReportOnTheirOwnChannels) {
  TempWorkspace workspace;
  workspace.write_file("a.txt", "old\n");
  ScopedEnv env;
  // One server plays both parts and tells them apart by the stream flag: the chat asks for a
  // stream, the edit does not.
  ScriptedModelServer model(ModelWire::DeepSeek, [](const ModelExchange& asked) {
    if (asked.stream) return ModelTurn::text("hello");
    return ModelTurn::text(R"({"summary":"s","edits":[{"path":"a.txt","contents":"new\n"}]})");
  });
  auto state = new_state();
  *state->provider_settings.write() =
      provider_setup(ModelWire::DeepSeek, model.url(), env).settings;

  auto closed = start_assistant_run(state, {}, "hi", ArchitectRequestKind::Chat);
  EXPECT_EQ(describe_events(drain(closed)),
            (std::vector<std::string>{"RunFailed workspace is not opened"}));

  state->workspace.write()->workspace_root = workspace.root();
  // A system message in the history is not passed on, so the body below holds only the program's
  // own system prompt and the new question.
  ChatMessageView earlier;
  earlier.role = ChatRole::System;
  earlier.content = "left out";
  auto chat = start_assistant_run(state, {earlier}, "hi", ArchitectRequestKind::Chat);
  EXPECT_EQ(describe_events(drain(chat), false), (std::vector<std::string>{"AnswerReady hello"}));
  EXPECT_EQ(model.bodies().back()["messages"].size(), 2U);

  auto edit = start_assistant_run(state, {}, "change a", ArchitectRequestKind::Edit);
  const auto proposal = drain(edit);
  ASSERT_EQ(proposal.size(), 1U);
  const auto& ready = std::get<ProposalReady>(proposal[0]);
  // The apply job is given nothing but the state, so the proposal has to be placed in the state's
  // review before the job starts. The original text goes with it, because it is compared with the
  // file on disk.
  Proposal review;
  review.request = ready.instruction;
  for (const ProposedFileChange& file : ready.proposal.files) {
    review.files.push_back(
        {file.path, file.original, file.proposed, {}, {}, FileEditOperation::Update});
  }
  *state->review.write() = review;
  auto apply = spawn_apply_proposal(state);
  const auto applied = drain(apply);
  ASSERT_EQ(applied.size(), 1U);
  EXPECT_EQ(std::get<ChangesApplied>(applied[0]).outcome.written,
            (std::vector<std::string>{"a.txt"}));
  EXPECT_EQ(workspace.read_file("a.txt"), "new\n");

  // The proposal's prior text is no longer on disk: the auto-fix refuses before any stage.
  auto heal = spawn_apply_with_auto_heal(state);
  EXPECT_EQ(describe_events(drain(heal)),
            (std::vector<std::string>{
                "RunFailed file changed on disk since the proposal was made: a.txt"}));
}

// Success sends nothing, since the body reports its own result. An error shows only its outer
// message and not the cause, an exception is caught and reported in the same way, and after a stop
// the error is kept quiet.
TEST(RunEvents, AJobEndsWithOneFailureEvent) {
  struct Case {
    std::string name;
    std::function<Status()> body;
    bool stopped;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"success", [] { return ok(); }, false, {}},
      {"error",
       [] { return Status(fail(Error("outer", Error("cause")))); },
       false,
       {"RunFailed outer"}},
      {"exception",
       []() -> Status { throw std::runtime_error("boom"); },
       false,
       {"RunFailed boom"}},
      {"error after a stop", [] { return Status(fail("late")); }, true, {}},
  };
  for (const Case& c : cases) {
    std::stop_source stop;
    if (c.stopped) stop.request_stop();
    auto events = run_to_end(
        [&](ChatRunSender sender, std::stop_token token) {
          run_job_body(JobEvents(std::move(sender), token), c.body);
        },
        stop.get_token());
    EXPECT_EQ(describe_events(events), c.expected) << c.name;
  }
}

// Only the exact text "ru-RU" gives Russian. Other spellings, and an empty locale, fall back to
// English.
TEST(CycleLabels, StagesAndOutcomesByExactLocale) {
  EXPECT_EQ(cycle_stage_label("ru-RU", CycleStage::ApplyingEdits), "Применение правок");
  for (const char* locale : {"ru", "ru-ru", "RU-RU", "en", ""}) {
    EXPECT_EQ(cycle_stage_label(locale, CycleStage::ApplyingEdits), "Applying edits") << locale;
  }
  const std::vector<std::pair<std::string, std::string>> labels = {
      {"Applying edits", "Применение правок"},
      {"Running checks", "Запуск проверок сборки"},
      {"Running tests", "Запуск тестов"},
      {"Analyzing failure", "Анализ ошибки"},
      {"Auto-healing", "Автоисправление"},
      {"Rolling back changes", "Откат изменений"},
      {"Completed", "Завершено"}};
  // The position in the table is cast to the stage, so the rows must stay in the order of the
  // enumerators, starting at 0. A stage put in the middle needs its row at the same place.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(cycle_stage_label("en", static_cast<CycleStage>(i)), labels[i].first);
    EXPECT_EQ(cycle_stage_label("ru-RU", static_cast<CycleStage>(i)), labels[i].second);
  }
}

TEST(CycleLabels, ReporterTurnsCycleEventsIntoRunEvents) {
  struct Case {
    std::string locale;
    CycleEvent event;
    std::string expected;
  };
  // A failed command and an output line flagged true get the "! " mark, even when the line is
  // empty. The arguments are joined with blanks and not quoted, so "not slow" reads as two words,
  // and a command without arguments keeps the blank after its name.
  const std::vector<Case> cases = {
      {"en", CycleStageEvent{CycleStage::AutoHealing, 2, 3}, "StageChanged Auto-healing 2/3"},
      {"en", CommandStartedEvent{"pytest", {"--tb=short"}}, "CycleLogLine $ pytest --tb=short"},
      {"en", CommandStartedEvent{"pytest", {}}, "CycleLogLine $ pytest "},
      {"en", CommandStartedEvent{"tail", {"-k", "not slow"}}, "CycleLogLine $ tail -k not slow"},
      {"ru-RU", CommandFinishedEvent{false}, "CycleLogLine ! Команда завершилась с ошибкой"},
      {"en", CommandFinishedEvent{true}, "CycleLogLine Command completed successfully"},
      {"en", OutputLineEvent{"", true}, "CycleLogLine ! "},
  };
  for (const Case& c : cases) {
    auto events = run_to_end([&](ChatRunSender sender, std::stop_token stop) {
      CycleReporter(c.locale, JobEvents(std::move(sender), stop)).send_cycle_event(c.event);
    });
    EXPECT_EQ(describe_events(events), (std::vector<std::string>{c.expected}));
  }
  // The stop token here is a default one that never asks for a stop, so the closed receiver alone
  // is what makes the event go nowhere.
  auto [sender, receiver] = channel<ChatRunEvent>();
  receiver.close();
  CycleReporter gone("en", JobEvents(sender, {}));
  gone.send_cycle_event(CommandFinishedEvent{true});  // dropped without a fault
}

}  // namespace
}  // namespace vy::app::test
