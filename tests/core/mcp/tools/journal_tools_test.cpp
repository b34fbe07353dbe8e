/*
 * Drives the task journal tools through call_tool over a temporary workspace, then checks both the
 * ToolResult that comes back and the journal that load_task_journal reads from disk. The file on
 * disk is the only state carried from one call to the next, so the calls of the long first test
 * depend on their order: each expects what the earlier ones left behind. The other tests start
 * from a missing journal, a broken one and a git repository.
 */
#include "core/mcp/tools/journal_tools.h"

#include <string>

#include <gtest/gtest.h>

#include "core/mcp/tools/task_journal.h"
#include "support/git_fixture.h"
#include "support/temp_workspace.h"
#include "tool_calls.h"

namespace vy {
namespace {

using nlohmann::ordered_json;
using namespace vy::test;

// Tool output that depends on the locale. The refusal messages compared through error_of are the
// same English text in each run, so they have no field here.
struct Texts {
  // A prefix: the tool appends the instruction to it.
  const char* created;
  const char* no_journal;
  const char* updated;
  // Ends in a space, which stays in the output even when no summary was given.
  const char* completed;
  const char* nothing_to_complete;
};

// The values are matched to the fields by position. All five are const char*, so two swapped texts
// would still compile and show up only as failed comparisons.
constexpr Texts kEnglish = {
    "Task journal created: ", "No active task journal. Use start_task to begin a new task.",
    "Journal updated.", "Task completed. ", "No active task journal to complete."};
constexpr Texts kRussian = {
    "Журнал задачи создан: ",
    "Активного журнала задачи нет. Используй start_task, чтобы начать новую задачу.",
    "Журнал обновлён.", "Задача завершена. ", "Нет активного журнала задачи."};

// Reads the journal afresh from disk, so a check sees what a tool saved and not a copy in memory.
// On a failed load or an absent journal the test is marked failed and an empty journal is
// returned; an ASSERT macro can't be used in a function that returns a value.
TaskJournal journal_in(const TempWorkspace& ws) {
  auto loaded = load_task_journal(ws.root());
  EXPECT_TRUE(loaded && *loaded);
  return loaded && *loaded ? **loaded : TaskJournal{};
}

// The whole course of a task, as a model would take it, in each locale.
TEST(JournalTools, ATaskFromStartToCompletion) {
  // "" and "r" fall back to English, while "RU" and "ru-RU" both select Russian: letter case and a
  // region suffix make no difference.
  const struct {
    const char* locale;
    const Texts& texts;
  } runs[] = {
      {"en", kEnglish}, {"", kEnglish}, {"r", kEnglish}, {"RU", kRussian}, {"ru-RU", kRussian}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.locale);
    // A new folder for each run, since the first checks below need a workspace that has no journal
    // yet.
    TempWorkspace ws;
    const ToolContext context = tool_context(ws.root(), run.locale);

    // Reading without a journal gives a result with the hint in stdout and no data, not an error.
    auto none = call_tool(context, "read_task_journal", "{}");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->stdout, run.texts.no_journal);
    EXPECT_FALSE(none->data);
    // Completing without a journal is also a result, but one marked unsuccessful, with its text in
    // stderr.
    auto nothing = call_tool(context, "complete_task", R"({"summary":"x"})");
    ASSERT_TRUE(nothing);
    EXPECT_EQ(*nothing, (ToolResult{"complete_task", false, "", run.texts.nothing_to_complete,
                                    std::nullopt}));

    // An instruction made only of whitespace counts as missing.
    EXPECT_EQ(error_of(call_tool(context, "start_task", R"({"instruction":"  \n "})")),
              "instruction is required");
    // One element that is not a string refuses the whole call; the 3 is not skipped.
    EXPECT_EQ(error_of(call_tool(context, "start_task",
                                 R"({"instruction":"port","steps":["lex",3,"parse"]})")),
              "steps must be an array of strings");
    // Both refusals come before anything is written.
    EXPECT_FALSE(ws.exists(".ostrel/task_journal.json"));
    // The outer spaces of the instruction and the empty step must survive: blank text is refused
    // as an instruction, but nothing is trimmed in what gets stored.
    auto started = call_tool(context, "start_task",
                             R"({"instruction":" port the parser ","steps":["lex","","parse"]})");
    ASSERT_TRUE(started) << started.error().message();
    EXPECT_EQ(started->stdout, std::string(run.texts.created) + " port the parser ");
    TaskJournal journal = journal_in(ws);
    // The id is made anew for each journal, so the expected data is built from the id found on
    // disk.
    EXPECT_EQ(*started->data, ordered_json::parse(R"({"task_id":")" + journal.task_id + "\"}"));
    EXPECT_EQ(journal.instruction, " port the parser ");
    EXPECT_EQ(journal.steps_remaining, (std::vector<std::string>{"lex", "", "parse"}));
    EXPECT_FALSE(journal.git_sha_at_start);  // not a repository

    // files_changed counts only together with step_done, and a blank note is dropped, so this call
    // reports an update yet adds no step, file or note.
    auto updated = call_tool(context, "write_task_checkpoint",
                             R"({"files_changed":["ignored.rs"],"note":"   "})");
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->stdout, run.texts.updated);
    EXPECT_TRUE(journal_in(ws).steps_done.empty());
    EXPECT_TRUE(journal_in(ws).modified_files.empty());
    EXPECT_TRUE(journal_in(ws).notes.empty());
    // The repeated file stays twice in the step's own record but enters modified_files once.
    // steps_remaining is replaced, not merged: "lex", "" and "parse" become just "parse".
    ASSERT_TRUE(
        call_tool(context, "write_task_checkpoint",
                  R"({"step_done":"lexer done","files_changed":["src/lex.rs","src/lex.rs"],)"
                  R"("steps_remaining":["parse"],"note":" keep tokens "})"));
    journal = journal_in(ws);
    ASSERT_EQ(journal.steps_done.size(), 1u);
    EXPECT_EQ(journal.steps_done[0].files_changed,
              (std::vector<std::string>{"src/lex.rs", "src/lex.rs"}));
    EXPECT_EQ(journal.modified_files, (std::vector<std::string>{"src/lex.rs"}));
    EXPECT_EQ(journal.steps_remaining, (std::vector<std::string>{"parse"}));
    EXPECT_EQ(journal.notes, (std::vector<std::string>{" keep tokens "}));
    // An empty array is a value like another here: it clears the list.
    ASSERT_TRUE(call_tool(context, "write_task_checkpoint", R"({"steps_remaining":[]})"));
    EXPECT_TRUE(journal_in(ws).steps_remaining.empty());

    auto read = call_tool(context, "read_task_journal", "{}");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->stdout, render_task_journal(journal_in(ws)));
    EXPECT_EQ(*read->data, task_journal_to_json(journal_in(ws)));

    // With no summary, completion adds no note; the list of notes checked below would otherwise be
    // longer.
    auto completed = call_tool(context, "complete_task", "{}");
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->stdout, run.texts.completed);
    // Completing again is accepted, and each call appends its summary, so the same note appears
    // twice.
    ASSERT_TRUE(call_tool(context, "complete_task", R"({"summary":"all green"})"));
    ASSERT_TRUE(call_tool(context, "complete_task", R"({"summary":"all green"})"));
    journal = journal_in(ws);
    EXPECT_EQ(journal.status, TaskStatus::Completed);
    EXPECT_EQ(journal.notes,
              (std::vector<std::string>{" keep tokens ", "completion_summary: all green",
                                        "completion_summary: all green"}));
    // The file spells the status in lower case, the rendered text as "Completed".
    EXPECT_NE(ws.read_file(".ostrel/task_journal.json").find(R"("status": "completed")"),
              std::string::npos);
    const std::string shown = call_tool(context, "read_task_journal", "{}")->stdout;
    EXPECT_NE(shown.find("status: Completed\n"), std::string::npos);
    EXPECT_NE(shown.find("remaining_steps: none\n"), std::string::npos);
    // A missing commit has no line in the rendered text but is written as an explicit null in the
    // file.
    EXPECT_EQ(shown.find("git_sha_at_start: "), std::string::npos);
    EXPECT_NE(ws.read_file(".ostrel/task_journal.json").find(R"("git_sha_at_start": null)"),
              std::string::npos);

    // A checkpoint still lands in a completed journal; start_task replaces it whole.
    ASSERT_TRUE(call_tool(context, "write_task_checkpoint", R"({"step_done":"late"})"));
    EXPECT_EQ(journal_in(ws).status, TaskStatus::Completed);
    ASSERT_TRUE(call_tool(context, "start_task", R"({"instruction":"next"})"));
    const TaskJournal next = journal_in(ws);
    EXPECT_NE(next.task_id, journal.task_id);
    EXPECT_TRUE(next.steps_done.empty() && next.notes.empty() && next.modified_files.empty());
  }
}

TEST(JournalTools, CheckpointWithoutAJournalAndBrokenFiles) {
  TempWorkspace ws;
  const ToolContext context = tool_context(ws.root());
  // JSON null serves as an empty set of arguments, and a checkpoint with no journal to land in
  // creates one under a default instruction.
  ASSERT_TRUE(call_tool(context, "write_task_checkpoint", "null"));
  TaskJournal journal = journal_in(ws);
  EXPECT_EQ(journal.instruction, "ongoing task");
  EXPECT_EQ(journal.status, TaskStatus::InProgress);
  EXPECT_TRUE(journal.steps_done.empty() && journal.notes.empty());

  // Needs its own workspace, because the first one already has a journal. An instruction given as
  // "" is kept; the default applies only when none is given.
  TempWorkspace other;
  ASSERT_TRUE(
      call_tool(tool_context(other.root()), "write_task_checkpoint", R"({"instruction":""})"));
  EXPECT_EQ(journal_in(other).instruction, "");

  // Well-formed JSON whose task_id has the wrong type, so the fault comes from reading the fields.
  ws.write_file(".ostrel/task_journal.json", "{\"task_id\":1}");
  // Each of these tools has to load the journal first, so each reports the same reading error.
  for (const char* tool : {"read_task_journal", "write_task_checkpoint", "complete_task"}) {
    EXPECT_TRUE(error_of(call_tool(context, tool, "{}")).starts_with("invalid type: integer `1`"))
        << tool;
  }
  // The failed calls must leave the broken file byte for byte as it was.
  EXPECT_EQ(ws.read_file(".ostrel/task_journal.json"), "{\"task_id\":1}");
  // start_task gets past a file that can't be read, which makes it the way out of this state.
  ASSERT_TRUE(call_tool(context, "start_task", R"({"instruction":"fresh"})"));
  EXPECT_EQ(journal_in(ws).instruction, "fresh");
}

TEST(JournalTools, StartTaskRecordsTheHeadCommit) {
  GitFixture repo;
  repo.write_file("a.txt", "a\n");
  // The commit must exist before start_task runs, since the journal records the head at that
  // moment.
  const std::string head = repo.commit_all("first");
  ASSERT_TRUE(call_tool(tool_context(repo.root()), "start_task", R"({"instruction":"go"})"));
  auto loaded = load_task_journal(repo.root());
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->git_sha_at_start, head);
  EXPECT_NE(call_tool(tool_context(repo.root()), "read_task_journal", "{}")
                ->stdout.find("git_sha_at_start: " + head + "\n"),
            std::string::npos);
}

}  // namespace
}  // namespace vy
