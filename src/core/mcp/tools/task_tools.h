#pragma once
// The workspace task tools: get_workspace_tasks lists the tasks that detection finds, and
// run_workspace_task runs one of them, chosen by id or kind. Detection runs anew on every call.

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/mcp/tool_call.h"
#include "core/mcp/tools/tool_context.h"
#include "core/support/result.h"

namespace vy {

// "<kind> | <program> <string args joined with spaces>"; "task" and "-" stand in for a kind or a
// program that is missing or not a string.
std::string format_workspace_task_line(const nlohmann::ordered_json& task);

// The first record, in detection order, whose id equals `task_id` or whose kind equals `kind`
// (exact comparisons); nullptr when none does.
const nlohmann::ordered_json* find_workspace_task(const std::vector<nlohmann::ordered_json>& tasks,
                                                  const std::optional<std::string>& task_id,
                                                  const std::optional<std::string>& kind);

Result<ToolResult> get_workspace_tasks_tool(const ToolCall& call, const ToolContext& context,
                                            std::stop_token stop);
Result<ToolResult> run_workspace_task_tool(const ToolCall& call, const ToolContext& context,
                                           std::stop_token stop);

}  // namespace vy
