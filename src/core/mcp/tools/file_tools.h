#pragma once
// The file tools: get_file_tree lists the workspace, read_file_excerpt gives numbered lines of one
// file, search_in_files finds a literal text in the workspace's text files, write_file creates or
// replaces one file (and records it in a task journal that is in progress).
//
// Every path of the model is confined to the workspace (no link leading out, no write into .git),
// and every file is read and written through the confined open, regular files only.

#include <stop_token>

#include "core/mcp/tool_call.h"
#include "core/mcp/tools/tool_context.h"
#include "core/support/result.h"

namespace vy {

Result<ToolResult> get_file_tree_tool(const ToolCall& call, const ToolContext& context,
                                      std::stop_token stop);
Result<ToolResult> read_file_excerpt_tool(const ToolCall& call, const ToolContext& context,
                                          std::stop_token stop);
Result<ToolResult> search_in_files_tool(const ToolCall& call, const ToolContext& context,
                                        std::stop_token stop);
Result<ToolResult> write_file_tool(const ToolCall& call, const ToolContext& context,
                                   std::stop_token stop);

}  // namespace vy
