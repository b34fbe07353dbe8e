// Run result rows and texts.

#include "app/components/chat/run_results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vy::app {
namespace {

// Pins the texts and activity rows that follow a run: the labels for its ending in English and
// Russian, tool results written into running rows, stage rows that take over from one another, and
// the plain-text summaries of plans and applied changes. The row functions change the caller's
// vector in place, so inside one test each expectation depends on the calls made before it.
TEST(RunEndTexts, EveryEndingKindInBothLanguages) {
  struct Case {
    RunEnd end;
    RunEndTexts english;
    RunEndTexts russian;
  };
  // Chat, plan and proposal endings leave the middle text absent; the three endings that concern
  // applying set all three texts.
  const std::vector<Case> cases = {
      {RunEnd::ChatCompleted,
       {"Run completed", std::nullopt, "Chat complete"},
       {"Запрос завершен", std::nullopt, "Диалог завершен"}},
      {RunEnd::PlanReady,
       {"Plan completed", std::nullopt, "Plan complete"},
       {"План подготовлен", std::nullopt, "План готов"}},
      {RunEnd::ProposalReady,
       {"Proposal completed", std::nullopt, "Change set ready"},
       {"Proposal подготовлен", std::nullopt, "Набор изменений готов"}},
      {RunEnd::HealRolledBack,
       {"Apply with auto-fix rolled back changes", "apply_and_heal rolled back changes",
        "Apply with auto-fix rolled back changes"},
       {"Применение завершилось откатом", "Применение + исправление откатило изменения",
        "Применение + исправление откатило изменения"}},
      {RunEnd::Healed,
       {"Apply with auto-fix completed", "apply_and_heal completed",
        "Apply with auto-fix completed"},
       {"Применение завершено", "Применение + исправление завершено",
        "Применение + исправление завершено"}},
      {RunEnd::Applied,
       {"Apply completed", "Change set applied", "Change set applied"},
       {"Применение завершено", "Применение набора изменений завершено",
        "Применение набора изменений завершено"}},
  };
  for (const Case& c : cases) {
    // Only the first pair spells out its type. The list takes its element type from that pair, and
    // the braced second one converts to it.
    for (const auto& [russian, expected] : {std::pair{false, c.english}, {true, c.russian}}) {
      const RunEndTexts texts = run_end_texts(c.end, russian);
      // Names the ending in a failure message, which the compared texts alone would not always
      // show.
      SCOPED_TRACE(expected.usage_label);
      EXPECT_EQ(texts.usage_label, expected.usage_label);
      EXPECT_EQ(texts.outcome, expected.outcome);
      EXPECT_EQ(texts.status, expected.status);
    }
  }
}

// Label and badge get recognisable values, so a test can tell whether a result left them alone.
ChatActivityItem running(std::string key, std::string detail) {
  return {key,       "Label " + key,      std::move(detail),
          "+1 line", BadgeTone::Positive, ActivityStatus::Running};
}

TEST(ToolResult, FinishesTheNewestRunningRowOfTheTool) {
  // Two rows share the key "read", and the newer one has no detail yet. The "search" row behind
  // them shows that the match goes by key and not by last position.
  std::vector<ChatActivityItem> rows{running("read", "a.txt"), running("read", ""),
                                     running("search", "q")};
  // Row 1 is the last running "read" row, so it takes the result. Its detail was empty and becomes
  // just the preview, without a separator.
  record_tool_result("ok", "read", true, rows);
  EXPECT_EQ(rows[1].status, ActivityStatus::Success);
  EXPECT_EQ(rows[1].detail, "ok");
  EXPECT_EQ(rows[1].label, "Label read");
  EXPECT_EQ(rows[1].badge, "+1 line");
  EXPECT_EQ(rows[0].status, ActivityStatus::Running);

  // With row 1 finished, row 0 is now the newest running "read" row. It already has a detail, so
  // the preview is added after " - ".
  record_tool_result("no such file", "read", false, rows);
  EXPECT_EQ(rows[0].status, ActivityStatus::Failed);
  EXPECT_EQ(rows[0].detail, "a.txt - no such file");

  record_tool_result("", "search", true, rows);  // an empty preview keeps the detail
  EXPECT_EQ(rows[2].detail, "q");

  // A result without a running row is not lost: it is appended as a finished row that uses the
  // tool name as key and label, with no badge.
  record_tool_result("again", "read", true, rows);  // every read row has finished
  ASSERT_EQ(rows.size(), 4U);
  EXPECT_EQ(rows[3], (ChatActivityItem{"read", "read", "again", "", BadgeTone::Neutral,
                                       ActivityStatus::Success}));
}

TEST(ToolResult, PreviewPrefersANonBlankStderr) {
  // A stderr of nothing but whitespace counts as absent, so stdout is shown.
  EXPECT_EQ(tool_result_preview("out", " \n"), "out");
  EXPECT_EQ(tool_result_preview("out", "  **err**\n x "), "err x");
  EXPECT_EQ(tool_result_preview(" ", "\t"), "");
  // The limit is 180 characters before the dots: 200 letters give 183 characters in all.
  EXPECT_EQ(tool_result_preview(std::string(200, 'o'), ""), std::string(180, 'o') + "...");
}

TEST(StageRows, TheNextStageEndsTheOneBefore) {
  EXPECT_EQ(stage_text("Running checks", 1, 3), "Running checks (1/3)");
  EXPECT_EQ(stage_text("Applying", 0, 3), "Applying (0/3)");
  std::vector<ChatActivityItem> rows;
  // The key "auto-heal" marks the row as a stage, which is how later calls tell it from tool rows.
  push_stage_activity("Stage: Applying (0/3)", rows);
  EXPECT_EQ(rows, (std::vector<ChatActivityItem>{{"auto-heal", "Stage: Applying (0/3)", "", "",
                                                  BadgeTone::Neutral, ActivityStatus::Running}}));
  rows.push_back(
      {"read_file_excerpt", "Read File", "a", "", BadgeTone::Neutral, ActivityStatus::Running});
  // Pushing a stage first finishes the running one as a success, then appends its own row. The
  // tool row between them must stay running.
  push_stage_activity("Stage: Running tests (0/3)", rows);
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0].status, ActivityStatus::Success);
  EXPECT_EQ(rows[1].status, ActivityStatus::Running);  // a tool row is not a stage
  EXPECT_EQ(rows[2].status, ActivityStatus::Running);
  // Only a stage that is still running takes the given status. Row 0 has already succeeded and
  // must not turn into a failure.
  end_stage_activities(rows, ActivityStatus::Failed);
  EXPECT_EQ(rows[0].status, ActivityStatus::Success);
  EXPECT_EQ(rows[1].status, ActivityStatus::Running);
  EXPECT_EQ(rows[2].status, ActivityStatus::Failed);
}

TEST(DistinctReasoning, DropsAbsentBlankAndRepeatedReasoning) {
  EXPECT_EQ(distinct_reasoning("answer", std::nullopt), std::nullopt);
  EXPECT_EQ(distinct_reasoning("answer", " \n "), std::nullopt);
  // The comparison ignores how whitespace is laid out: both sides read "The answer is 4." once
  // runs of spaces and breaks become one space.
  EXPECT_EQ(distinct_reasoning("The answer\nis 4.", "The  answer is\n\n4."), std::nullopt);
  // Reasoning that is kept comes back untouched, with its leading space and final break.
  EXPECT_EQ(distinct_reasoning("4", " First add 2 and 2.\n"), " First add 2 and 2.\n");
}

TEST(ResultTexts, PlanChangeSetAndApplySummary) {
  // An empty section loses its heading too, while the prefix stays even when the summary is empty.
  EXPECT_EQ(plan_text("", {}, {}, {}, false), "Plan: ");
  EXPECT_EQ(plan_text("Split it", {}, {}, {}, true), "План: Split it");
  EXPECT_EQ(plan_text("Split", {"a.rs", "b.rs"}, {"move"}, {"cargo test"}, false),
            "Plan: Split\nFiles:\n- a.rs\n- b.rs\nSteps:\n- move\nTests:\n- cargo test");
  EXPECT_EQ(plan_text("S", {}, {"x"}, {"y"}, true), "План: S\nШаги:\n- x\nПроверки:\n- y");

  // Only the opening is compared, so the wording after it can change without touching this test.
  EXPECT_TRUE(change_set_ready_text("Two files", false)
                  .starts_with("The change set is ready.\nTwo files\nReview the changes"));
  EXPECT_TRUE(change_set_ready_text("Два файла", true)
                  .starts_with("Набор изменений готов.\nДва файла\nПроверь"));

  // Written paths come before deleted ones, joined by " | ". When one side is empty its label and
  // the separator go as well, and with both empty only the prefix remains.
  EXPECT_EQ(apply_summary_text({"a", "b"}, {"c"}, false),
            "Applied successfully: written: a, b | deleted: c");
  EXPECT_EQ(apply_summary_text({}, {"c"}, true), "Изменения применены: удалено: c");
  EXPECT_EQ(apply_summary_text({"a"}, {}, true), "Изменения применены: записано: a");
  EXPECT_EQ(apply_summary_text({}, {}, false), "Applied successfully: ");
}

}  // namespace
}  // namespace vy::app
