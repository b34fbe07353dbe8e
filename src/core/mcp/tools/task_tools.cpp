/*
 * Lists the tasks detected in a workspace and runs one of them. Both tools read their arguments,
 * check status() and then collect the task records afresh; the runner picks a record, turns it
 * into a ToolCommand and hands it to run_tool_command. Records are loosely typed JSON, so the
 * helpers treat a member that is missing or of the wrong type as absent instead of throwing.
 */
#include "core/mcp/tools/task_tools.h"

#include "core/mcp/tools/command_tools.h"
#include "core/mcp/tools/tool_args.h"
#include "core/mcp/workspace_tasks.h"

namespace vy {

using Json = nlohmann::ordered_json;

namespace {

// 1..6, 2 when absent.
int detection_depth(ToolArgs& args) {
  // Values out of range are clamped, not refused: 0 gives 1 and 9 gives 6. That also keeps the
  // cast to int from losing anything.
  return static_cast<int>(args.bounded_integer("max_depth", 2, 1, 6));
}

// A detected task record's text member; absent when missing or not a string.
std::optional<std::string> record_text(const Json& record, const char* key) {
  if (!record.is_object()) return std::nullopt;
  const auto member = record.find(key);
  if (member == record.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

// A record's list member: its strings in order; empty when it is not a list.
std::vector<std::string> record_texts(const Json& record, const char* key) {
  std::vector<std::string> items;
  if (!record.is_object()) return items;
  const auto member = record.find(key);
  if (member == record.end() || !member->is_array()) return items;
  for (const Json& item : *member) {
    // Items that are not strings are skipped, so ["a", 1, "b"] gives a and b.
    if (item.is_string()) items.push_back(item.get<std::string>());
  }
  return items;
}

bool member_equals(const Json& record, const char* key, const std::optional<std::string>& wanted) {
  // An absent filter matches nothing, so a call with only a kind is not decided by ids.
  if (!wanted) return false;
  const auto member = record.find(key);
  return member != record.end() && member->is_string() &&
         member->get_ref<const std::string&>() == *wanted;
}

}  // namespace

std::string format_workspace_task_line(const Json& task) {
  auto text = [&task](const char* key, std::string_view fallback) {
    return record_text(task, key).value_or(std::string(fallback));
  };
  std::string args;
  // A flag rather than args.empty(), because an empty first argument must still be followed by a
  // space.
  bool first = true;
  for (const std::string& item : record_texts(task, "args")) {
    if (!first) args += ' ';
    args += item;
    first = false;
  }
  return text("kind", "task") + " | " + text("program", "-") + " " + args;
}

const Json* find_workspace_task(const std::vector<Json>& tasks,
                                const std::optional<std::string>& task_id,
                                const std::optional<std::string>& kind) {
  // Either match is enough and the earlier record wins: with a/test listed before b/build, task_id
  // b and kind test give a. The pointer looks into tasks, which must outlive it.
  for (const Json& task : tasks) {
    if (member_equals(task, "id", task_id) || member_equals(task, "kind", kind)) return &task;
  }
  return nullptr;
}

Result<ToolResult> get_workspace_tasks_tool(const ToolCall& call, const ToolContext& context,
                                            std::stop_token) {
  ToolArgs args(call.args);
  const int depth = detection_depth(args);
  if (Status read = args.status(); !read) return fail(read.error());
  const std::vector<Json> tasks = collect_workspace_tasks(context.workspace_root, depth);
  std::string listing;
  for (const Json& task : tasks) {
    if (!listing.empty()) listing += '\n';
    listing += format_workspace_task_line(task);
  }
  Json data = Json::object();
  data["tasks"] = Json(tasks);
  return tool_success(call.name, std::move(listing), std::move(data));
}

Result<ToolResult> run_workspace_task_tool(const ToolCall& call, const ToolContext& context,
                                           std::stop_token stop) {
  ToolArgs args(call.args);
  const std::optional<std::string> task_id = args.trimmed_string("task_id");
  const std::optional<std::string> kind = args.trimmed_string("kind");
  const int depth = detection_depth(args);
  if (Status read = args.status(); !read) return fail(read.error());
  // Blank strings were already read as absent, so an id of spaces with no kind fails here.
  if (!task_id && !kind) return fail("task_id or kind is required");
  const std::vector<Json> tasks = collect_workspace_tasks(context.workspace_root, depth);
  const Json* task = find_workspace_task(tasks, task_id, kind);
  if (task == nullptr) return fail("workspace task not found");

  ToolCommand command;
  std::optional<std::string> program = record_text(*task, "program");
  if (!program) return fail("workspace task program is missing");
  command.program = std::move(*program);
  command.args = record_texts(*task, "args");
  command.cwd_rel = record_text(*task, "cwd_rel");
  auto result = run_tool_command(call, context, std::move(command), std::move(stop));
  if (!result) return fail(result.error());
  Json data = Json::object();
  data["task"] = *task;
  // Replaces whatever data the command run set; its other members stay as the run left them.
  result->data = std::move(data);
  return result;
}

}  // namespace vy
