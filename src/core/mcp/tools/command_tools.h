#pragma once
// The generic command tools: run_tests and check_syntax run one program of the model's choice in
// the workspace (cargo test and cargo check unless told otherwise) and hand back what it printed.

#include <stop_token>

#include "core/mcp/tool_call.h"
#include "core/mcp/tools/command_runs.h"
#include "core/mcp/tools/tool_context.h"
#include "core/support/result.h"

namespace vy {

// Runs one command of a tool call through the context's runner and makes the call's result of it:
// the run's success and both texts, no data. A run that could not take place is the error.
Result<ToolResult> run_tool_command(const ToolCall& call, const ToolContext& context,
                                    ToolCommand command, std::stop_token stop);

// run_tests and check_syntax: "program" as written (default "cargo"), the string items of "args"
// (default "check" for check_syntax, "test" otherwise), "cwd_rel" as written (default the root).
Result<ToolResult> run_command_tool(const ToolCall& call, const ToolContext& context,
                                    std::stop_token stop);

}  // namespace vy
