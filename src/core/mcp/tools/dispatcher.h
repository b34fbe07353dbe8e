#pragma once
// The one entry through which the assistant's tools run: the registry look-up, the guard, then the
// handler chosen by the tool's exact name. Every failure leaves as an error with one message text;
// the agent loop, not the dispatcher, turns it into a failed tool result for the model.

#include <stop_token>

#include "core/mcp/tool_call.h"
#include "core/mcp/tools/tool_context.h"
#include "core/support/result.h"

namespace vy {

inline constexpr std::string_view kLiveRuntimeUnavailable = "live IDE runtime is unavailable";

// Blocks the run's worker until the handler ends; `stop` abandons a handler that waits (a child
// process is killed).
Result<ToolResult> execute_tool_call(ToolCall call, ToolContext context, std::stop_token stop = {});

// True for the seven tools that only a live IDE runtime serves.
bool is_live_tool(std::string_view name);

}  // namespace vy
