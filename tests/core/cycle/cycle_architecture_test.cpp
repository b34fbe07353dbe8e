// The apply-and-verify cycle's own architecture check, before anything is written: it sees the
// project as the proposal would leave it, and a rule file that is no regular file stops it at once.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/cycle/apply_verify_cycle.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

class QuietSink final : public CycleEventSink {
 public:
  void send_cycle_event(CycleEvent) const override {}
};

constexpr const char* kRule =
    "[architecture.rules.no_ui_to_db]\n"
    "from = [\"UiComponent\"]\n"
    "cannot_depend_on = [\"DbModel\"]\n";

Result<CycleOutcome> run_cycle(const test::TempWorkspace& ws, std::vector<StagedChange> changes) {
  CycleRequest request;
  request.workspace_root = ws.root();
  request.locale = "en-US";
  request.changes = std::move(changes);
  // The check comes before any write or question: the model is never asked here.
  ChatOnce chat = [](llm::ChatRequest) -> Result<llm::ChatResponse> {
    return fail("the model was asked");
  };
  return run_apply_verify_cycle_with(chat, std::move(request), std::make_unique<QuietSink>(), {});
}

TEST(CycleArchitecture, AProposalThatCreatesBothFilesIsFlaggedBeforeItIsWritten) {
  test::TempWorkspace ws;
  ws.write_file("vy-ide.toml", kRule);
  const std::vector<StagedChange> changes = {
      {"src/card.tsx",
       "import { User } from \"./db.js\";\nexport function Card() {\n  return <div/>;\n}\n", false},
      {"src/db.ts", "@Entity()\nexport class User {}\n", false}};
  auto outcome = run_cycle(ws, changes);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(), "Architectural Violation: no_ui_to_db");
  EXPECT_FALSE(std::filesystem::exists(ws.path("src/card.tsx")));
  EXPECT_FALSE(std::filesystem::exists(ws.path("src/db.ts")));
}

TEST(CycleArchitecture, ARuleFileThatIsAFifoStopsTheCycleAtOnce) {
  test::TempWorkspace ws;
  ASSERT_EQ(::mkfifo(ws.path("vy-ide.toml").c_str(), 0600), 0);
  auto outcome = run_cycle(ws, {{"a.ts", "export const a = 1;\n", false}});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(),
            "failed to read " + (std::filesystem::canonical(ws.root()) / "vy-ide.toml").string());
  EXPECT_FALSE(std::filesystem::exists(ws.path("a.ts")));
}

}  // namespace
}  // namespace vy
