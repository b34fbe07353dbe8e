/*
 * Checks the journal below the tools: its JSON file, its rendered text, the functions that record
 * steps and files, the reader's tolerance and its error texts, and the banner. A fixed sample
 * journal is saved, compared byte for byte with golden files and loaded back, so writer, renderer
 * and reader are held to the same data. Reading faults are compared by prefix, with the trailing
 * position checked by shape alone. Values that change from run to run, such as the id and the
 * start time, are tested loosely and then overwritten before exact comparisons.
 */
#include "core/mcp/tools/task_journal.h"

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/temp_workspace.h"
#include "support/test_dirs.h"

namespace vy {
namespace {

// xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx in lower-case hex.
bool is_uuid_v4(std::string_view id) {
  // Fixing the length first keeps the indexes 14 and 19 used at the end within range.
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = id[i];
    // Checks both ways at once: a dash is required at these four places and refused elsewhere.
    if (dash != (c == '-')) return false;
    if (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  // Position 14 opens the third group and holds the version digit; position 19 opens the fourth
  // and holds the variant, limited to 8, 9, a or b.
  return id[14] == '4' && std::string_view("89ab").find(id[19]) != std::string_view::npos;
}

// "... at line <digits> column <digits>".
bool ends_with_position(std::string_view text) {
  auto strip_number = [&text] {
    const size_t digits = text.size() - text.find_last_not_of("0123456789") - 1;
    if (digits == 0 || digits == text.size()) return false;
    text.remove_suffix(digits);
    return true;
  };
  if (!strip_number() || !text.ends_with(" column ")) return false;
  // 8 is the length of " column " with both spaces; what remains must end in the line number.
  text.remove_suffix(8);
  return strip_number() && text.ends_with(" at line ");
}

using namespace vy::test;

// A golden file that can't be opened yields an empty string, so the comparison fails instead of
// the read. Binary mode keeps line endings as they are stored.
std::string read_golden(const std::string& name) {
  std::ifstream in(std::string(VY_SOURCE_DIR) + "/tests/core/mcp/tools/golden/" + name,
                   std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Fixed values, because the golden files hold this journal's exact output; a change here needs the
// same change there. The Cyrillic text, quotes, backslashes and tab exercise escaping, and the
// repeated file in the first step must survive a round trip.
TaskJournal sample_journal() {
  TaskJournal journal;
  journal.task_id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  journal.instruction = "Перенести \"config\" в src\\cfg\tи проверить";
  journal.started_at = 1700000000;
  journal.steps_done = {
      {"moved the loader", {"src/cfg/load.rs", "src/cfg/load.rs", "src\\main.rs"}, 1700000060},
      {"ran the tests", {}, 1700000120}};
  journal.steps_remaining = {"update the docs"};
  journal.modified_files = {"src/cfg/load.rs", "src\\main.rs"};
  return journal;
}

TEST(TaskJournal, FileAndRenderGoldens) {
  TempWorkspace ws;
  const TaskJournal journal = sample_journal();
  ASSERT_TRUE(save_task_journal(journal, ws.root()));
  EXPECT_EQ(ws.read_file(".ostrel/task_journal.json"), read_golden("task_journal.json"));
  EXPECT_EQ(render_task_journal(journal), read_golden("task_journal_render.txt"));
  auto loaded = load_task_journal(ws.root());
  ASSERT_TRUE(loaded && *loaded) << (loaded ? "none" : loaded.error().message());
  EXPECT_EQ(**loaded, journal);
  // ordered_json keeps keys in the order they were read, so this comparison covers field order as
  // well as values, without depending on whitespace.
  EXPECT_EQ(task_journal_to_json(journal).dump(),
            nlohmann::ordered_json::parse(read_golden("task_journal.json")).dump());
}

TEST(TaskJournal, RenderOfANewJournal) {
  TaskJournal journal =
      new_task_journal("  keep spaces ", "0123456789abcdef0123456789abcdef01234567");
  EXPECT_TRUE(is_uuid_v4(journal.task_id)) << journal.task_id;
  // Allows five seconds between creating the journal and reading the clock again.
  EXPECT_NEAR(static_cast<double>(journal.started_at), static_cast<double>(unix_now_secs()), 5);
  // Replaces the two values that differ on each run, so that the whole text can be compared.
  journal.task_id = "id";
  journal.started_at = 5;
  // With no notes the section is left out altogether, whereas empty step lists are shown as
  // "none". The instruction keeps its leading spaces, hence three blanks after the colon.
  EXPECT_EQ(
      render_task_journal(journal),
      "task_id: id\ninstruction:   keep spaces \nstatus: InProgress\nstarted_at: 5\n"
      "git_sha_at_start: 0123456789abcdef0123456789abcdef01234567\n\ncompleted_steps: none\n\n"
      "remaining_steps: none\n");
  // A line break inside a note is passed through, so its second line is rendered without indent.
  journal.notes = {"first", "two\nlines"};
  journal.status = TaskStatus::Abandoned;
  journal.git_sha_at_start.reset();
  EXPECT_EQ(
      render_task_journal(journal),
      "task_id: id\ninstruction:   keep spaces \nstatus: Abandoned\nstarted_at: 5\n\n"
      "completed_steps: none\n\nremaining_steps: none\n\nnotes:\n  - first\n  - two\nlines\n");
}

TEST(TaskJournal, RecordingStepsAndFiles) {
  TaskJournal journal = new_task_journal("x", std::nullopt);
  // The step keeps its file list as given, with "a.rs" twice, while modified_files takes each path
  // once, in order of first appearance.
  journal_record_step(journal, "one", {"a.rs", "b.rs", "a.rs"});
  journal_record_step(journal, "two", {});
  // Paths are compared as plain text: the backslash and slash forms are two entries, and only the
  // exact repeat is dropped.
  journal_add_modified_file(journal, "a\\b.rs");
  journal_add_modified_file(journal, "a/b.rs");
  journal_add_modified_file(journal, "a/b.rs");
  EXPECT_EQ(journal.modified_files,
            (std::vector<std::string>{"a.rs", "b.rs", "a\\b.rs", "a/b.rs"}));
  ASSERT_EQ(journal.steps_done.size(), 2u);
  EXPECT_EQ(journal.steps_done[0].files_changed,
            (std::vector<std::string>{"a.rs", "b.rs", "a.rs"}));
  EXPECT_EQ(journal.status, TaskStatus::InProgress);
}

TEST(TaskJournal, LenientReading) {
  // The fields without status and without the outer braces, so that each case can append its own
  // status, extra fields or faults.
  const std::string base = R"("task_id":"t","instruction":"i","started_at":1,"steps_done":[],)"
                           R"("steps_remaining":[],"modified_files":[],"notes":[])";
  auto parsed = [](const std::string& text) { return parse_task_journal(text); };

  // The status may also be an object with the variant as its key and null as its value. The
  // unknown "extra" field is skipped on reading and so is gone when the journal is written again.
  auto abandoned = parsed("{" + base + R"(,"status":{"abandoned":null},"extra":[1,{"x":2}]})");
  ASSERT_TRUE(abandoned) << abandoned.error().message();
  EXPECT_EQ(abandoned->status, TaskStatus::Abandoned);
  EXPECT_FALSE(abandoned->git_sha_at_start);
  EXPECT_NE(task_journal_file_text(*abandoned).find(R"("status": "abandoned")"), std::string::npos);
  EXPECT_EQ(task_journal_file_text(*abandoned).find("extra"), std::string::npos);

  // Whitespace after the closing brace is accepted; other trailing text is refused in the last
  // fault below.
  auto with_null = parsed("{" + base +
                          R"(,"status":"completed","git_sha_at_start":null} )"
                          "\n");
  ASSERT_TRUE(with_null);
  EXPECT_FALSE(with_null->git_sha_at_start);
  EXPECT_EQ(with_null->status, TaskStatus::Completed);

  // A journal may also be an array, read by position: id, instruction, start time, commit, status,
  // steps done, steps remaining, modified files, notes. Completed steps follow the same rule with
  // three elements.
  auto arrays = parsed(R"(["t","i",7,"abc","in_progress",[["d",["f"],9]],["r"],["f"],["n"]])");
  ASSERT_TRUE(arrays) << arrays.error().message();
  EXPECT_EQ(arrays->git_sha_at_start, "abc");
  EXPECT_EQ(arrays->steps_done, (std::vector<CompletedStep>{{"d", {"f"}, 9}}));
  EXPECT_EQ(arrays->notes, (std::vector<std::string>{"n"}));

  // A repeated key is reported before its value is looked at: appending "steps_done":[3] to base
  // gives the duplicate error, not the type error. To reach the type error, a later row cuts base
  // off just before its own "steps_done".
  const struct {
    std::string text;
    std::string prefix;
  } faults[] = {
      {R"({"task_id":"t","instruction":"i","started_at":1,"status":"in_progress","steps_done":[],"steps_remaining":[],"modified_files":[]})",
       "missing field `notes` at line 1 column "},
      {"{" + base + R"(,"status":"in_progress","notes":[]})", "duplicate field `notes` at line 1"},
      {"{" + base + R"(,"status":"paused"})",
       "unknown variant `paused`, expected one of `in_progress`, `completed`, `abandoned` at line "
       "1"},
      {"{" + base + R"(,"status":7})", "invalid type: integer `7`, expected variant identifier"},
      {"{" + base + R"(,"status":{"completed":1}})", "invalid type: integer `1`, expected unit"},
      {"{" + base + R"(,"status":"completed","started_at":-1})", "duplicate field `started_at`"},
      {R"({"task_id":"t","instruction":"i","started_at":-1})",
       "invalid value: integer `-1`, expected u64"},
      {"[]", "invalid length 0, expected struct TaskJournal with 9 elements"},
      {R"(["t","i",7,null,"completed",[["d"]],[],[],[]])",
       "invalid length 1, expected struct CompletedStep with 3 elements"},
      {"\"journal\"", "invalid type: string \"journal\", expected struct TaskJournal"},
      {"{" + base + R"(,"status":"completed","steps_done":[3]})", "duplicate field `steps_done`"},
      {"{" + base.substr(0, base.find("\"steps_done\"")) +
           R"("steps_done":[3],"steps_remaining":[],"modified_files":[],"notes":[],"status":"completed"})",
       "invalid type: integer `3`, expected struct CompletedStep"},
      {"{" + base + R"(,"status":"completed"} x)", "trailing characters at line 1"},
  };
  for (const auto& fault : faults) {
    auto result = parsed(fault.text);
    ASSERT_FALSE(result) << fault.text;
    EXPECT_TRUE(result.error().message().starts_with(fault.prefix))
        << result.error().message() << "\n  wanted: " << fault.prefix;
    // The exact column is left open, so a fault's text can be edited without counting characters
    // again.
    EXPECT_TRUE(ends_with_position(result.error().message())) << result.error().message();
  }
}

TEST(TaskJournal, LoadingFromTheWorkspace) {
  TempWorkspace ws;
  // A missing file is a successful load of no journal, and looking for it must not create the
  // folder.
  auto none = load_task_journal(ws.root());
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_FALSE(ws.exists(".ostrel"));

  // The encoding is checked before the JSON is parsed, so this message carries no line and column.
  ws.write_file(".ostrel/task_journal.json", "{\"task_id\":\"\xff\"}");
  EXPECT_EQ(load_task_journal(ws.root()).error().message(), "stream did not contain valid UTF-8");
  ws.write_file(".ostrel/task_journal.json", "{}");
  EXPECT_TRUE(
      load_task_journal(ws.root()).error().message().starts_with("missing field `task_id`"));
  // Saving replaces the unreadable file, after which loading works again.
  ASSERT_TRUE(save_task_journal(sample_journal(), ws.root()));
  EXPECT_TRUE(*load_task_journal(ws.root()));
}

TEST(TaskJournal, BannerByLocale) {
  const std::string russian =
      "⚠ ЖУРНАЛ ЗАДАЧИ АКТИВЕН — первым делом вызови read_task_journal, чтобы узнать, что уже "
      "сделано и что осталось.";
  const std::string english =
      "⚠ TASK JOURNAL IS ACTIVE — call read_task_journal first to learn what has already been done "
      "and what remains.";
  for (const char* locale : {"ru", "RU", "ru-RU"})
    EXPECT_EQ(journal_banner(locale), russian) << locale;
  // "de-ru" shows that the language must come first, and "r" that a partial match isn't enough.
  for (const char* locale : {"", "r", "en", "en-US", "de-ru"}) {
    EXPECT_EQ(journal_banner(locale), english) << locale;
  }
}

}  // namespace
}  // namespace vy
