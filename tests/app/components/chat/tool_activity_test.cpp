// Tool activity rows and their groups.

#include "app/components/chat/tool_activity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vy::app {
namespace {

using Json = nlohmann::ordered_json;

// Covers how a tool call becomes an activity row and how rows gather in one compact system message
// for each run. tool_call_row turns a name and JSON arguments into a running row,
// ensure_activity_group takes the current group from the state or opens a new one, and
// append_activity_row puts the row into the message with that group's key. The order matters: the
// run id is set before the group is asked for, and the active key and title are cleared when the
// run ends.
struct RowCase {
  std::string name;
  std::string args;  // JSON text
  bool russian;
  std::string label;
  std::string detail;
  // Badge and tone have defaults, so a case for a plain row can stop after its detail.
  std::string badge = {};
  BadgeTone tone = BadgeTone::Neutral;
};

TEST(ToolCallRow, LabelDetailBadgeAndTone) {
  using enum BadgeTone;
  // For write_file an integer content_line_count beats counting the content: 7 gives "+7 lines"
  // for the text "x". The value 5.0 is not an integer, so "x" is counted and gives one line.
  // Without content the count is zero. An empty path makes the detail fall back to the raw
  // arguments and removes the badge and its tone.
  const std::vector<RowCase> cases = {
      {"write_file", R"({"path":"src/a.ts","content":"a\nb\n"})", false, "Write File", "src/a.ts",
       "+2 lines", Positive},
      {"write_file", R"({"path":"src/a.ts","content":"a\nb\n"})", true, "Запись файла", "src/a.ts",
       "+2 строки", Positive},
      {"write_file", R"({"path":"a","content":"x","content_line_count":7})", false, "Write File",
       "a", "+7 lines", Positive},
      {"write_file", R"({"path":"a","content":"x","content_line_count":5.0})", false, "Write File",
       "a", "+1 line", Positive},
      {"write_file", R"({"path":"a"})", false, "Write File", "a", "+0 lines", Positive},
      {"write_file", R"({"path":"a"})", true, "Запись файла", "a", "+0 строк", Positive},
      {"write_file",
       R"({"path":"a","content":"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20\n21"})",
       true, "Запись файла", "a", "+21 строка", Positive},
      {"write_file", R"({"content":"x","path":""})", false, "Write File",
       R"({"content":"x","path":""})", "", Neutral},
      {"lsp_hover", R"({"path":"src/a.ts","line":0,"character":4})", false, "LSP Hover",
       "src/a.ts:1:5"},
      {"lsp_definition", R"({"path":"src/a.ts","line":-1,"character":4})", true,
       "Переход к определению", "src/a.ts"},
      {"lsp_references", R"({"path":"src/a.ts","line":2.5,"character":4})", false, "LSP References",
       "src/a.ts"},
      {"lsp_hover", R"({"line":0,"character":4})", false, "LSP Hover",
       R"({"line":0,"character":4})"},
      {"run_tests", R"({"program":"pytest","args":["-q",5,"tests"]})", false, "Run Tests",
       "pytest -q tests"},
      {"run_tests", R"({"program":"","args":["-q"]})", false, "Run Tests",
       R"({"program":"","args":["-q"]})"},
      {"check_syntax", R"({"program":"npm","args":"run"})", true, "Проверка проекта", "npm"},
      {"start_task", R"({"steps":["a","b"]})", false, "Start Task", "Initializing task journal",
       "2 steps"},
      {"start_task", R"({"steps":["a"]})", false, "Start Task", "Initializing task journal",
       "1 step"},
      {"start_task", R"({"steps":[1,2]})", true, "Старт задачи", "Инициализация журнала работы",
       ""},
      {"start_task", R"({"instruction":"**Add** a\n\nlogin form","steps":["a","b","c"]})", true,
       "Старт задачи", "Add a login form", "3 шага"},
      {"write_task_checkpoint",
       R"({"step_done":"parsed","files_changed":["a"],"steps_remaining":["x","y"]})", false,
       "Task Checkpoint", "parsed", "1 file"},
      {"write_task_checkpoint", R"({"note":"n","steps_remaining":["x","y"]})", false,
       "Task Checkpoint", "n", "2 left"},
      {"write_task_checkpoint", R"({"steps_remaining":["x","y"]})", true, "Обновление журнала",
       "Сохранение прогресса", "ещё 2"},
      {"write_task_checkpoint", R"({"files_changed":["a","b","c","d","e"]})", true,
       "Обновление журнала", "Сохранение прогресса", "5 файлов"},
      {"complete_task", R"({"summary":"All done"})", false, "Complete Task", "All done", "done",
       Positive},
      {"complete_task", "[1,2]", true, "Завершение задачи", "Задача завершена", "готово", Positive},
      {"git_diff", R"({"path":"a.txt"})", false, "git_diff", R"({"path":"a.txt"})"},
      {"foo", "null", false, "foo", "null"},
      {"", "{}", false, "", "{}"},
      {"get_file_tree", R"({"max_depth":3,"max_entries":200})", false, "Project Tree",
       "depth 3, up to 200 entries"},
      {"get_file_tree", R"({"max_entries":200})", true, "Дерево проекта", "до 200 элементов"},
      {"get_file_tree", R"({"max_depth":-3})", false, "Project Tree", ""},
      {"read_file_excerpt", R"({"path":"src/main.rs","start_line":1})", false, "Read File",
       "src/main.rs"},
      {"search_in_files", R"({"query":""})", false, "Search Files", R"({"query":""})"},
      {"semantic_search", R"({"query":"login"})", true, "Семантический поиск", "login"},
      {"inspect_graph_node", R"({"node_id":12})", false, "Graph Node Relations", "node 12"},
      {"inspect_graph_node", R"({"node_id":"12"})", false, "Graph Node Relations", ""},
      {"get_workspace_tasks", "null", true, "Задачи workspace", "Автоопределение команд проекта"},
      {"run_workspace_task", R"({"task_id":"t1"})", false, "Run Workspace Task", "t1"},
      {"run_workspace_task", "{}", false, "Run Workspace Task", ""},
      {"lsp_apply_code_action", R"({"index":2})", false, "Apply Code Action", "#2"},
      {"lsp_rename_symbol", R"({"path":"a.ts","new_name":"b"})", false, "LSP Rename", "a.ts -> b"},
      {"lsp_rename_symbol", R"({"path":"a.ts","new_name":""})", false, "LSP Rename", "a.ts"},
      {"read_task_journal", "{}", false, "Task Journal", "Current task state"},
  };
  // Steps count only when they are strings, so [1,2] gives start_task no badge. A checkpoint with
  // both lists shows the changed files, "1 file", and mentions remaining steps only when there are
  // no files.
  for (const RowCase& c : cases) {
    // Arguments may be null or an array and must still give a row. The ordered JSON type keeps
    // keys as written, so a detail that falls back to the arguments equals the case's own text.
    const ChatActivityItem row = tool_call_row({c.name, Json::parse(c.args)}, c.russian);
    const ChatActivityItem expected{c.name,  c.label, c.detail,
                                    c.badge, c.tone,  ActivityStatus::Running};
    // The same tool appears in many rows, so arguments and language are needed to find the failing
    // one.
    EXPECT_EQ(row, expected) << c.name << " " << c.args << (c.russian ? " ru" : " en");
  }
}

TEST(ToolCallRow, DefaultDetailIsACutPreviewOfTheCompactArguments) {
  const std::string query(200, 'q');
  const ChatActivityItem row = tool_call_row({"unknown_tool", Json{{"z", 1}, {"a", query}}}, false);
  // The preview holds 160 characters: 12 for the JSON before the query and 148 of its letters. "z"
  // stays before "a" because keys keep insertion order.
  EXPECT_EQ(row.detail, R"({"z":1,"a":")" + std::string(148, 'q') + "...");
}

TEST(LineCount, FinalBreakStartsNoPiece) {
  // Breaks are counted, plus one for text after the last break: "a\nb" and "a\nb\n" are both 2. A
  // carriage return adds nothing of its own.
  const std::vector<std::pair<std::string, std::uint64_t>> cases = {
      {"", 0}, {"\n", 1}, {"a", 1}, {"a\nb", 2}, {"a\nb\n", 2}, {"a\r\nb\r\n", 2}, {"\n\n", 2}};
  for (const auto& [text, count] : cases) EXPECT_EQ(line_count(text), count) << text;
}

// Empty arguments are enough here, since the group tests look only at keys and counts.
ChatActivityItem row_named(std::string name) {
  return tool_call_row({std::move(name), Json::object()}, false);
}

TEST(ActivityGroup, SeventeenthRowDropsTheFirst) {
  ActivityGroupState state;
  // Set before the group is made, because the key "run-1-group-1" contains it.
  state.active_run_id = 1;
  // One message is already there, so the group has to be added behind it, at index 1.
  std::vector<ChatMessageView> messages(1);
  const ActivityGroup group = ensure_activity_group(state, false, false);
  for (int i = 1; i <= 17; ++i) {
    append_activity_row(messages, group, state.active_run_id,
                        row_named("tool" + std::to_string(i)));
  }
  ASSERT_EQ(messages.size(), 2U);
  const ChatMessageView& message = messages[1];
  EXPECT_EQ(message.role, ChatRole::System);
  EXPECT_TRUE(message.compact);
  EXPECT_EQ(message.run_id, 1U);
  EXPECT_EQ(message.title, "Assistant actions");
  EXPECT_EQ(message.group_key, "run-1-group-1");
  // With 16 rows kept, the 17th pushes out "tool1". The omitted count records the loss, so shown
  // and omitted rows together still give the total.
  ASSERT_EQ(message.activities.size(), kMaxActivityRows);
  EXPECT_EQ(message.activities.front().key, "tool2");
  EXPECT_EQ(message.activities.back().key, "tool17");
  EXPECT_EQ(message.omitted_activities, 1U);
  // Three more calls make 20 rows in all: 16 stay, 4 are omitted, and the first one left is
  // "tool5".
  for (int i = 18; i <= 20; ++i) {
    append_activity_row(messages, group, state.active_run_id,
                        row_named("tool" + std::to_string(i)));
  }
  EXPECT_EQ(messages[1].activities.front().key, "tool5");
  EXPECT_EQ(messages[1].omitted_activities, 4U);
}

TEST(ActivityGroup, EachRunGetsItsOwnNumberedGroup) {
  ActivityGroupState state;
  std::vector<ChatMessageView> messages;
  for (std::uint64_t run = 1; run <= 2; ++run) {
    state.active_run_id = run;
    for (int call = 0; call < 2; ++call) {
      // The second call of a run gets the group of the first, so both rows land in one message.
      const ActivityGroup group = ensure_activity_group(state, false, run == 2);
      append_activity_row(messages, group, state.active_run_id, row_named("read_file_excerpt"));
    }
    // Key and title are cleared together, which makes the next run open a new group. The index is
    // not reset, hence "run-2-group-2" and not "run-2-group-1".
    state.active_group_key.reset();  // the run ends
    state.active_group_title.reset();
  }
  ASSERT_EQ(messages.size(), 2U);
  EXPECT_EQ(messages[0].group_key, "run-1-group-1");
  EXPECT_EQ(messages[0].activities.size(), 2U);
  EXPECT_EQ(messages[1].group_key, "run-2-group-2");
  EXPECT_EQ(messages[1].title, "Действия ассистента");
  EXPECT_EQ(state.next_group_index, 3U);

  // A fresh state has run id 0 and starts its groups at 1, as the key below shows.
  ActivityGroupState apply;
  EXPECT_EQ(ensure_activity_group(apply, true, false).title, "Apply with auto-fix");
  EXPECT_EQ(apply.active_group_key, "run-0-group-1");
  // Clears the active group so that the next call opens another one and takes the Russian title.
  apply.active_group_key.reset();
  apply.active_group_title.reset();
  EXPECT_EQ(ensure_activity_group(apply, true, true).title, "Применение и исправление");
}

TEST(ActivityGroup, RowsGoToTheNewestCompactSystemMessageOfTheKey) {
  // Has the right key and is compact, so only its role keeps the row out of it.
  ChatMessageView same_key_user;
  same_key_user.role = ChatRole::User;
  same_key_user.group_key = "run-3-group-4";
  same_key_user.compact = true;
  ChatMessageView group_message;
  group_message.role = ChatRole::System;
  group_message.compact = true;
  group_message.group_key = "run-3-group-4";
  ChatMessageView answer;
  answer.role = ChatRole::Assistant;
  // The group message stands first, with two others after it. Looking only at the last message
  // would miss it and start a second group message.
  std::vector<ChatMessageView> messages{group_message, same_key_user, answer};
  append_activity_row(messages, {"run-3-group-4", "Assistant actions"}, 3, row_named("a"));
  ASSERT_EQ(messages.size(), 3U);
  EXPECT_EQ(messages[0].activities.size(), 1U);
  EXPECT_TRUE(messages[1].activities.empty());
}

}  // namespace
}  // namespace vy::app
