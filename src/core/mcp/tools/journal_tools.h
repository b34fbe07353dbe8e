#pragma once
// The task journal tools: start_task opens a new journal, write_task_checkpoint records progress,
// read_task_journal shows the journal, complete_task closes it. Replies are English or Russian by
// the run's locale.

#include <stop_token>

#include "core/mcp/tool_call.h"
#include "core/mcp/tools/tool_context.h"
#include "core/support/result.h"

namespace vy {

Result<ToolResult> start_task_tool(const ToolCall& call, const ToolContext& context,
                                   std::stop_token stop);
Result<ToolResult> read_task_journal_tool(const ToolCall& call, const ToolContext& context,
                                          std::stop_token stop);
Result<ToolResult> write_task_checkpoint_tool(const ToolCall& call, const ToolContext& context,
                                              std::stop_token stop);
Result<ToolResult> complete_task_tool(const ToolCall& call, const ToolContext& context,
                                      std::stop_token stop);

}  // namespace vy
