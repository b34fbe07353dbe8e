/*
 * Runs verification in temporary workspaces whose marker files decide the commands, with stub
 * programs standing in for the real tools. The helper verify() builds a context, passes
 * run_verification a reporter that writes each event as a line of text, and returns those lines
 * beside the report, so a test can check the order of events and the result together. The last
 * test is separate and checks which paths a model may write.
 */
#include "core/cycle/verification.h"

#include <gtest/gtest.h>

#include "core/cycle/model_paths.h"
#include "core/execution/execution_plan.h"
#include "core/mcp/tools/stub_programs.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

using test::StubPrograms;
using test::TempWorkspace;

// Turns events into short lines such as "stage 1 2/3", which is stage 1 in attempt 2 of 3. The
// method is const, yet it can append because the member is a reference to the caller's vector;
// that vector must outlive the sink. Other kinds of event leave no line.
class RecordingSink final : public CycleEventSink {
 public:
  explicit RecordingSink(std::vector<std::string>& seen) : seen_(seen) {}
  void send_cycle_event(CycleEvent event) const override {
    if (auto* stage = std::get_if<CycleStageEvent>(&event)) {
      seen_.push_back("stage " + std::to_string(static_cast<int>(stage->stage)) + " " +
                      std::to_string(stage->attempt) + "/" + std::to_string(stage->max_attempts));
    } else if (auto* started = std::get_if<CommandStartedEvent>(&event)) {
      std::string line = "start " + started->program;
      for (const std::string& arg : started->args) line += " " + arg;
      seen_.push_back(line);
    } else if (auto* finished = std::get_if<CommandFinishedEvent>(&event)) {
      seen_.push_back(finished->success ? "finished ok" : "finished failed");
    }
  }

 private:
  std::vector<std::string>& seen_;
};

struct VerifyRun {
  Result<VerificationReport> report;
  std::vector<std::string> seen;
};

// The attempt is fixed at 2 of 3, which is where the "2/3" in the expected lines comes from.
VerifyRun verify(const TempWorkspace& workspace,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  VerifyRun run;
  auto context = new_execution_context(workspace.root(), "en");
  // EXPECT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(context);
  context->timeout = timeout;
  auto reporter = std::make_shared<SharedCycleReporter>(std::make_unique<RecordingSink>(run.seen));
  run.report = run_verification(*context, reporter, 2, 3);
  return run;
}

TEST(Verification, RunsTheMarkersCommandsInOrder) {
  StubPrograms stubs{"cargo", "go"};
  TempWorkspace workspace;
  workspace.write_file("Cargo.toml", "");
  workspace.write_file("go.mod", "");
  VerifyRun run = verify(workspace);
  ASSERT_TRUE(run.report) << run.report.error().message();
  // The commands go marker by marker, not stage by stage: both cargo commands end before go
  // starts, so stage 1 comes round again.
  EXPECT_EQ(run.seen, (std::vector<std::string>{
                          "stage 1 2/3", "start cargo check", "finished ok", "stage 2 2/3",
                          "start cargo test", "finished ok", "stage 1 2/3", "start go build ./...",
                          "finished ok", "stage 2 2/3", "start go test ./...", "finished ok"}));
  EXPECT_TRUE(run.report->passed);
  // After a pass the report opens with the last command, not with cargo check, which ran first.
  EXPECT_TRUE(run.report->stdout.starts_with("go test ./...\n")) << run.report->stdout;
  EXPECT_TRUE(run.report->stderr.starts_with(test::kNoDockerLine));
}

TEST(Verification, StopsAtTheFirstFailureAndReportsOnlyIt) {
  StubPrograms stubs{"cargo"};
  stubs.env().set("VY_STUB_EXIT", "3");
  TempWorkspace workspace;
  workspace.write_file("Cargo.toml", "");
  VerifyRun run = verify(workspace);
  ASSERT_TRUE(run.report);
  // cargo test is not started once cargo check has failed.
  EXPECT_EQ(run.seen,
            (std::vector<std::string>{"stage 1 2/3", "start cargo check", "finished failed"}));
  EXPECT_FALSE(run.report->passed);
  EXPECT_TRUE(run.report->stdout.starts_with("cargo check\n"));
}

TEST(Verification, NoMarkersTimeoutsAndMissingPrograms) {
  TempWorkspace none;
  VerifyRun empty = verify(none);
  ASSERT_TRUE(empty.report);
  // Without a marker nothing runs, no event is sent and the report equals a default-made one.
  EXPECT_EQ(*empty.report, VerificationReport{});
  EXPECT_TRUE(empty.seen.empty());

  StubPrograms stubs{"pytest"};
  stubs.env().set("VY_STUB_HANG", "1");
  TempWorkspace slow;
  slow.write_file("pyproject.toml", "");
  VerifyRun timed_out = verify(slow, std::chrono::milliseconds(300));
  ASSERT_TRUE(timed_out.report);
  EXPECT_FALSE(timed_out.report->passed);
  const std::string& stderr = timed_out.report->stderr;
  // Only the text around the number of seconds is checked, not the number. The leading line feed
  // means that the message begins a line of its own after earlier text.
  EXPECT_NE(stderr.find("\nCommand timed out after "), std::string::npos) << stderr;
  EXPECT_TRUE(stderr.ends_with("s\n")) << stderr;
  EXPECT_EQ(timed_out.seen.back(), "finished failed");

  StubPrograms only{std::initializer_list<const char*>{}, true};
  TempWorkspace missing;
  missing.write_file("go.mod", "");
  VerifyRun failed = verify(missing);
  // A program that cannot be started makes the whole call an error, unlike one that fails or times
  // out, which gives a report with passed false. Its start event has already gone out, and no
  // finished event follows.
  EXPECT_FALSE(failed.report);
  EXPECT_EQ(failed.seen, (std::vector<std::string>{"stage 1 2/3", "start go build ./..."}));
}

TEST(ModelPaths, RefusalsOfTheModelsWritePaths) {
  TempWorkspace workspace;
  // Names are matched without regard to case and at any depth, and a backslash separates folders:
  // the last path goes into x and then up twice, which ends above the root.
  for (const char* path :
       {"/etc/x", "../x", ".git/config", "a/.GIT/x", ".ostrel-staging/x", "a/.Ostrel-Staging/x",
        ".ostrel/task_journal.json", "a/.ostrel/x", "x\\..\\..\\y"}) {
    EXPECT_FALSE(check_model_write_path(workspace.root(), path)) << path;
  }
  // The match is on whole names, so .ostrelx is allowed although it begins with .ostrel. The file
  // and its folders need not exist.
  for (const char* path : {"src/a.rs", "a/.ostrelx/x", "new/dir/file"}) {
    EXPECT_TRUE(check_model_write_path(workspace.root(), path)) << path;
  }
}

}  // namespace
}  // namespace vy
