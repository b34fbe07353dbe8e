#include "core/mcp/tools/task_tools.h"

#include "core/mcp/tools/command_tools.h"
#include "core/mcp/tools/tool_args.h"
#include "core/mcp/workspace_tasks.h"

namespace vy {

using Json = nlohmann::ordered_json;

namespace {

// 1..6, 2 when absent.
int detection_depth(const Json& args) {
  return static_cast<int>(bounded_integer_arg(args, "max_depth", 2, 1, 6));
}

bool member_equals(const Json& record, const char* key, const std::optional<std::string>& wanted) {
  if (!wanted) return false;
  const auto member = record.find(key);
  return member != record.end() && member->is_string() &&
         member->get_ref<const std::string&>() == *wanted;
}

}  // namespace

std::string format_workspace_task_line(const Json& task) {
  auto text = [&task](const char* key, std::string_view fallback) {
    const std::optional<std::string> value = string_arg(task, key);
    return value ? *value : std::string(fallback);
  };
  std::string args;
  bool first = true;
  for (const std::string& item :
       string_array_arg(task, "args").value_or(std::vector<std::string>{})) {
    if (!first) args += ' ';
    args += item;
    first = false;
  }
  return text("kind", "task") + " | " + text("program", "-") + " " + args;
}

const Json* find_workspace_task(const std::vector<Json>& tasks,
                                const std::optional<std::string>& task_id,
                                const std::optional<std::string>& kind) {
  for (const Json& task : tasks) {
    if (member_equals(task, "id", task_id) || member_equals(task, "kind", kind)) return &task;
  }
  return nullptr;
}

Result<ToolResult> get_workspace_tasks_tool(const ToolCall& call, const ToolContext& context,
                                            std::stop_token) {
  const std::vector<Json> tasks =
      collect_workspace_tasks(context.workspace_root, detection_depth(call.args));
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
  const std::optional<std::string> task_id = trimmed_string_arg(call.args, "task_id");
  const std::optional<std::string> kind = trimmed_string_arg(call.args, "kind");
  if (!task_id && !kind) return fail("task_id or kind is required");
  const std::vector<Json> tasks =
      collect_workspace_tasks(context.workspace_root, detection_depth(call.args));
  const Json* task = find_workspace_task(tasks, task_id, kind);
  if (task == nullptr) return fail("workspace task not found");

  ToolCommand command;
  std::optional<std::string> program = string_arg(*task, "program");
  if (!program) return fail("workspace task program is missing");
  command.program = std::move(*program);
  command.args = string_array_arg(*task, "args").value_or(std::vector<std::string>{});
  command.cwd_rel = string_arg(*task, "cwd_rel");
  auto result = run_tool_command(call, context, std::move(command), std::move(stop));
  if (!result) return fail(result.error());
  Json data = Json::object();
  data["task"] = *task;
  result->data = std::move(data);
  return result;
}

}  // namespace vy
