#pragma once
// The git tools: git_status, git_diff and git_commit run the git program in the workspace root and
// hand back git's own output. git always runs as a local process with literal pathspecs; the
// optional path must be a relative path without "..", and a commit never reaches outside the
// workspace: without a path everything below the root is staged and committed, with a path only
// that path.

#include <stop_token>

#include "core/mcp/tool_call.h"
#include "core/mcp/tools/tool_context.h"
#include "core/support/result.h"

namespace vy {

Result<ToolResult> git_status_tool(const ToolCall& call, const ToolContext& context,
                                   std::stop_token stop);
Result<ToolResult> git_diff_tool(const ToolCall& call, const ToolContext& context,
                                 std::stop_token stop);
Result<ToolResult> git_commit_tool(const ToolCall& call, const ToolContext& context,
                                   std::stop_token stop);

}  // namespace vy
