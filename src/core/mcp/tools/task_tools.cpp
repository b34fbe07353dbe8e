#include "core/mcp/tools/task_tools.h"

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
    const auto member = task.is_object() ? task.find(key) : task.end();
    return task.is_object() && member != task.end() && member->is_string()
               ? member->get<std::string>()
               : std::string(fallback);
  };
  std::string args;
  if (task.is_object()) {
    const auto list = task.find("args");
    if (list != task.end() && list->is_array()) {
      for (const Json& item : *list) {
        if (!item.is_string()) continue;
        if (!args.empty()) args += ' ';
        args += item.get<std::string>();
      }
    }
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

}  // namespace vy
