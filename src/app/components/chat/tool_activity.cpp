// Tool rows. Arguments come from the model, so every member may be missing or of the wrong type:
// such members count as absent and the row falls back to the compact JSON of the arguments.

#include "app/components/chat/tool_activity.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <utility>

#include "app/components/chat/run_texts.h"
#include "app/components/chat/text_shaping/chat_text_shaping.h"
#include "core/support/json.h"

namespace vy::app {
namespace {

using Json = nlohmann::ordered_json;

// Turns a tool call into one display row and files such rows under a group message in a chat's
// message list. tool_call_row wraps the arguments in Args, takes a label from the table and picks
// detail and badge by tool name, in Russian or English. ensure_activity_group then yields a key
// and title kept in the caller's state, append_activity_row looks for the message with that key
// from the newest back, and cap_activity_rows trims it. Nothing is stored here between calls: a
// row reaches its message through the group key alone, so rows meant to stay together need the
// same group.
constexpr std::size_t kDefaultDetailChars = 160;
constexpr std::size_t kTaskPreviewChars = 90;
constexpr std::size_t kCheckpointPreviewChars = 80;

// Reads the call's arguments the way the tools do.
class Args {
 public:
  explicit Args(const Json& args) : args_(args) {}

  // The pointer aims into the arguments, so nothing is copied until a typed reader has checked the
  // type. A member set to JSON null still gives a non-null pointer; the readers below turn it away
  // by its type.
  const Json* member(std::string_view name) const {
    if (!args_.is_object()) return nullptr;
    const auto it = args_.find(name);
    return it == args_.end() ? nullptr : &*it;
  }
  std::optional<std::string> text(std::string_view name) const {
    const Json* value = member(name);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
  }
  // An empty string counts as absent here, so callers move on to their fallback instead of showing
  // a blank detail. A text of white space alone still passes.
  std::optional<std::string> non_empty_text(std::string_view name) const {
    std::optional<std::string> value = text(name);
    if (value && value->empty()) return std::nullopt;
    return value;
  }
  // A non-negative JSON integer; 5.0, -1 and 2.5 are absent.
  std::optional<std::uint64_t> count(std::string_view name) const {
    const Json* value = member(name);
    if (value == nullptr) return std::nullopt;
    // The library keeps parsed non-negative integers as unsigned, but a value set from a signed
    // C++ integer as signed. A 7 can arrive in either form, so the signed form is accepted too
    // once it is known not to be negative.
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
      return static_cast<std::uint64_t>(value->get<std::int64_t>());
    }
    return std::nullopt;
  }
  // Items that are not strings are skipped, so the badges that count these items count strings:
  // ["a", 3, "b"] gives 2. A missing member or one that is no array gives an empty list.
  std::vector<std::string> text_items(std::string_view name) const {
    std::vector<std::string> items;
    const Json* value = member(name);
    if (value == nullptr || !value->is_array()) return items;
    for (const Json& item : *value) {
      if (item.is_string()) items.push_back(item.get<std::string>());
    }
    return items;
  }
  std::string default_detail() const {
    // The dump also goes through the markdown clean-up of compact_preview, so the result is for
    // reading and need not parse as JSON.
    return compact_preview(json::dump_compact(args_), kDefaultDetailChars);
  }

 private:
  // A reference, not a copy: the JSON has to outlive this object. tool_call_row meets this by
  // using its Args within the one call.
  const Json& args_;
};

struct ToolLabel {
  std::string_view name;
  std::string_view english;
  std::string_view russian;
};

// A tool needs an entry here for its label and a branch in tool_call_row for its detail, and the
// two are independent: lsp_list_code_actions has a label but no branch, so its detail is the
// compact JSON.
constexpr ToolLabel kToolLabels[] = {
    {"get_file_tree", "Project Tree", "Дерево проекта"},
    {"read_file_excerpt", "Read File", "Чтение файла"},
    {"search_in_files", "Search Files", "Поиск по файлам"},
    {"semantic_search", "Semantic Search", "Семантический поиск"},
    {"list_file_symbols", "File Symbols", "Символы файла"},
    {"inspect_graph_node", "Graph Node Relations", "Связи узла графа"},
    {"describe_file_relations", "File Relations", "Связи файла"},
    {"get_workspace_tasks", "Workspace Tasks", "Задачи workspace"},
    {"run_workspace_task", "Run Workspace Task", "Запуск задачи workspace"},
    {"get_live_diagnostics", "Live Diagnostics", "Live diagnostics"},
    {"lsp_hover", "LSP Hover", "LSP hover"},
    {"lsp_definition", "Go to Definition", "Переход к определению"},
    {"lsp_references", "LSP References", "LSP references"},
    {"lsp_list_code_actions", "Code Actions", "Code actions"},
    {"lsp_apply_code_action", "Apply Code Action", "Применение code action"},
    {"lsp_rename_symbol", "LSP Rename", "LSP rename"},
    {"start_task", "Start Task", "Старт задачи"},
    {"read_task_journal", "Task Journal", "Журнал задачи"},
    {"write_task_checkpoint", "Task Checkpoint", "Обновление журнала"},
    {"complete_task", "Complete Task", "Завершение задачи"},
    {"run_tests", "Run Tests", "Запуск тестов"},
    {"check_syntax", "Project Check", "Проверка проекта"},
    {"write_file", "Write File", "Запись файла"},
};

std::string tool_label(std::string_view name, bool russian) {
  for (const ToolLabel& label : kToolLabels) {
    if (label.name == name) return std::string(russian ? label.russian : label.english);
  }
  // A tool without an entry is shown under its raw name in both languages.
  return std::string(name);
}

std::string pick(bool russian, std::string_view english, std::string_view russian_text) {
  return std::string(russian ? russian_text : english);
}

std::string position_text(const Args& args) {
  const std::optional<std::string> path = args.non_empty_text("path");
  if (!path) return args.default_detail();
  const std::optional<std::uint64_t> line = args.count("line");
  const std::optional<std::uint64_t> character = args.count("character");
  // Half a position is not shown: without both numbers the path stands alone.
  if (!line || !character) return *path;
  return fmt::format("{}:{}:{}", *path, *line + 1, *character + 1);
}

std::string command_line(const Args& args) {
  const std::optional<std::string> program = args.non_empty_text("program");
  if (!program) return args.default_detail();
  std::string line = *program;
  // Items are joined by single spaces without quoting, so one argument "a b" reads like two. The
  // text serves as the row's detail, not as a command to run.
  for (const std::string& item : args.text_items("args")) {
    line += ' ';
    line += item;
  }
  return line;
}

std::string path_or_default(const Args& args) {
  return args.non_empty_text("path").value_or(args.default_detail());
}

std::string file_tree_detail(const Args& args, bool russian) {
  std::vector<std::string> pieces;
  if (const auto depth = args.count("max_depth")) {
    // The format is chosen at run time, so the compiler can't check it against the argument. Both
    // translations must hold the one placeholder; a second one would throw when the row is built.
    pieces.push_back(fmt::format(fmt::runtime(pick(russian, "depth {}", "глубина {}")), *depth));
  }
  if (const auto entries = args.count("max_entries")) {
    pieces.push_back(
        fmt::format(fmt::runtime(pick(russian, "up to {} entries", "до {} элементов")), *entries));
  }
  // A limit of 3 levels and 200 entries reads "depth 3, up to 200 entries". One limit alone brings
  // no comma, and none gives an empty detail.
  return fmt::format("{}", fmt::join(pieces, ", "));
}

std::string step_badge(std::size_t steps, bool russian) {
  if (steps == 0) return {};
  if (russian) return russian_plural(steps, "шаг", "шага", "шагов");
  return steps == 1 ? "1 step" : fmt::format("{} steps", steps);
}

std::string checkpoint_badge(const Args& args, bool russian) {
  const std::size_t files = args.text_items("files_changed").size();
  // Changed files win over remaining steps: 2 files and 5 steps left give "2 files", and the steps
  // are counted when no file is listed. With neither, the badge is empty.
  if (files > 0) {
    if (russian) return russian_plural(files, "файл", "файла", "файлов");
    return files == 1 ? "1 file" : fmt::format("{} files", files);
  }
  const std::size_t remaining = args.text_items("steps_remaining").size();
  if (remaining == 0) return {};
  return russian ? fmt::format("ещё {}", remaining) : fmt::format("{} left", remaining);
}

std::string line_badge(const Args& args, bool russian) {
  // A line count among the arguments wins over counting the content, even when it is 0. With
  // neither present the missing content counts as empty text, which gives "+0 lines".
  const std::uint64_t lines =
      args.count("content_line_count").value_or(line_count(args.text("content").value_or("")));
  if (russian) return "+" + russian_plural(lines, "строка", "строки", "строк");
  return lines == 1 ? "+1 line" : fmt::format("+{} lines", lines);
}

}  // namespace

std::uint64_t line_count(std::string_view text) {
  // Without this return the empty text would gain a piece below, as it does not end with a break.
  if (text.empty()) return 0;
  std::uint64_t pieces = static_cast<std::uint64_t>(std::ranges::count(text, '\n'));
  // Text after the last break is one more piece: "a\nb" has one break and counts 2, "a\nb\n" has
  // two and also counts 2.
  if (!text.ends_with('\n')) ++pieces;
  return pieces;
}

ChatActivityItem tool_call_row(const ToolCall& call, bool russian) {
  const Args args(call.args);
  const std::string_view name = call.name;
  ChatActivityItem row;
  // Calls of the same tool share this key, so it tells tools apart, not calls.
  row.key = call.name;
  row.label = tool_label(name, russian);
  row.status = ActivityStatus::Running;
  if (name == "get_file_tree") {
    row.detail = file_tree_detail(args, russian);
  } else if (name == "read_file_excerpt" || name == "list_file_symbols" ||
             name == "describe_file_relations" || name == "get_live_diagnostics") {
    row.detail = path_or_default(args);
  } else if (name == "search_in_files" || name == "semantic_search") {
    row.detail = args.non_empty_text("query").value_or(args.default_detail());
  } else if (name == "inspect_graph_node") {
    // A query wins over a node number. With neither, the detail is left as the new row has it,
    // without the compact JSON.
    if (auto query = args.non_empty_text("query")) {
      row.detail = std::move(*query);
    } else if (const auto node = args.count("node_id")) {
      row.detail = fmt::format("node {}", *node);
    }
  } else if (name == "get_workspace_tasks") {
    row.detail = pick(russian, "Auto-detect workspace commands", "Автоопределение команд проекта");
  } else if (name == "run_workspace_task") {
    row.detail = args.text("kind").value_or(args.text("task_id").value_or(""));
  } else if (name == "lsp_hover" || name == "lsp_definition" || name == "lsp_references") {
    row.detail = position_text(args);
  } else if (name == "lsp_apply_code_action") {
    if (auto title = args.text("title")) {
      row.detail = std::move(*title);
    } else if (const auto index = args.count("index")) {
      row.detail = fmt::format("#{}", *index);
    }
  } else if (name == "lsp_rename_symbol") {
    const auto path = args.non_empty_text("path");
    const auto new_name = args.non_empty_text("new_name");
    // A new name is shown only beside a path, as "a.cpp -> total"; without a path the whole
    // arguments are shown instead.
    row.detail = !path      ? args.default_detail()
                 : new_name ? fmt::format("{} -> {}", *path, *new_name)
                            : *path;
  } else if (name == "start_task") {
    const auto instruction = args.text("instruction");
    row.detail = instruction
                     ? compact_preview(*instruction, kTaskPreviewChars)
                     : pick(russian, "Initializing task journal", "Инициализация журнала работы");
    row.badge = step_badge(args.text_items("steps").size(), russian);
  } else if (name == "read_task_journal") {
    row.detail = pick(russian, "Current task state", "Текущее состояние работы");
  } else if (name == "write_task_checkpoint") {
    const auto step_done = args.text("step_done");
    const auto note = args.text("note");
    // The finished step wins over the note, and the fixed text appears when neither is a string.
    row.detail = step_done ? compact_preview(*step_done, kCheckpointPreviewChars)
                 : note    ? compact_preview(*note, kCheckpointPreviewChars)
                        : pick(russian, "Saving progress", "Сохранение прогресса");
    row.badge = checkpoint_badge(args, russian);
  } else if (name == "complete_task") {
    const auto summary = args.text("summary");
    row.detail = summary ? compact_preview(*summary, kTaskPreviewChars)
                         : pick(russian, "Task completed", "Задача завершена");
    row.badge = pick(russian, "done", "готово");
    row.badge_tone = BadgeTone::Positive;
  } else if (name == "run_tests" || name == "check_syntax") {
    row.detail = command_line(args);
  } else if (name == "write_file") {
    if (auto path = args.non_empty_text("path")) {
      // The path is a copy out of the JSON, so it can be moved away while args is read again for
      // the badge.
      row.detail = std::move(*path);
      row.badge = line_badge(args, russian);
      row.badge_tone = BadgeTone::Positive;
    } else {
      row.detail = args.default_detail();
    }
  } else {
    row.detail = args.default_detail();
  }
  return row;
}

ActivityGroup ensure_activity_group(ActivityGroupState& state, bool for_apply_heal, bool russian) {
  // Both parts must be set for the group to be reused. The mode and language arguments then have
  // no effect: the title stays the one chosen when the group was made.
  if (state.active_group_key && state.active_group_title) {
    return {*state.active_group_key, *state.active_group_title};
  }
  const std::string title = for_apply_heal
                                ? pick(russian, "Apply with auto-fix", "Применение и исправление")
                                : pick(russian, "Assistant actions", "Действия ассистента");
  // Run 7 with index 1 gives "run-7-group-1"; without a run the number is 0.
  std::string key =
      fmt::format("run-{}-group-{}", state.active_run_id.value_or(0), state.next_group_index);
  // The index moves on with each group made, so a second group in the same run gets another key
  // once the first has been cleared from the state.
  ++state.next_group_index;
  state.active_group_key = key;
  state.active_group_title = title;
  // The state took its copy of the key above, so the local one can be given away here.
  return {std::move(key), title};
}

ChatMessageView activity_group_message(const ActivityGroup& group,
                                       std::optional<std::uint64_t> run_id) {
  ChatMessageView message;
  // Role, compact flag and group key are what append_activity_row searches by. If one were set
  // differently here, later rows would not find this message and would each open a new one.
  message.role = ChatRole::System;
  message.compact = true;
  message.run_id = run_id;
  message.title = group.title;
  message.group_key = group.key;
  return message;
}

void cap_activity_rows(ChatMessageView& group) {
  std::vector<ChatActivityItem>& rows = group.activities;
  if (rows.size() <= kMaxActivityRows) return;
  // The early return keeps this subtraction from wrapping below zero. With 18 rows and a cap of
  // 16, the first 2 go, and the omitted count grows by 2 on top of earlier drops.
  const std::size_t dropped = rows.size() - kMaxActivityRows;
  rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(dropped));
  group.omitted_activities += dropped;
}

void append_activity_row(std::vector<ChatMessageView>& messages, const ActivityGroup& group,
                         std::optional<std::uint64_t> run_id, ChatActivityItem row) {
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    // The run is not compared: a matching key is enough, and run_id matters only for a message
    // made below.
    if (it->role != ChatRole::System || !it->compact || it->group_key != group.key) continue;
    // The row is moved only on the path that returns, so it is still whole when the loop finds no
    // message.
    it->activities.push_back(std::move(row));
    cap_activity_rows(*it);
    return;
  }
  ChatMessageView message = activity_group_message(group, run_id);
  message.activities.push_back(std::move(row));
  messages.push_back(std::move(message));
}

}  // namespace vy::app
