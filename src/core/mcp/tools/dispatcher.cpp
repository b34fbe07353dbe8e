/*
 * Takes one tool call through a fixed series of gates and then to whatever can serve it. The call
 * must name a registered tool, carry arguments that parsed and pass validation before a handler
 * sees it. The name is then looked up in a table of built-in handlers, and a tool outside that
 * table goes to the live runtime. Nothing is kept between calls: the tables are constants, and the
 * graph, locale and runtime arrive in the context.
 */
#include "core/mcp/tools/dispatcher.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/i18n/translator.h"
#include "core/mcp/tool_guard.h"
#include "core/mcp/tools/command_tools.h"
#include "core/mcp/tools/file_tools.h"
#include "core/mcp/tools/git_tools.h"
#include "core/mcp/tools/graph_tools.h"
#include "core/mcp/tools/journal_tools.h"
#include "core/mcp/tools/task_tools.h"

namespace vy {

namespace {

using Handler = Result<ToolResult> (*)(const ToolCall&, const ToolContext&, std::stop_token);

// run_tests and check_syntax share one handler, which tells them apart by call.name. The array
// size is spelled out and must match the entries: a larger number would add pairs with an empty
// name and a null handler.
constexpr std::array<std::pair<std::string_view, Handler>, 19> kHandlers = {{
    {"get_file_tree", get_file_tree_tool},
    {"read_file_excerpt", read_file_excerpt_tool},
    {"search_in_files", search_in_files_tool},
    {"write_file", write_file_tool},
    {"semantic_search", semantic_search_tool},
    {"list_file_symbols", list_file_symbols_tool},
    {"inspect_graph_node", inspect_graph_node_tool},
    {"describe_file_relations", describe_file_relations_tool},
    {"get_workspace_tasks", get_workspace_tasks_tool},
    {"run_workspace_task", run_workspace_task_tool},
    {"start_task", start_task_tool},
    {"read_task_journal", read_task_journal_tool},
    {"write_task_checkpoint", write_task_checkpoint_tool},
    {"complete_task", complete_task_tool},
    {"git_status", git_status_tool},
    {"git_diff", git_diff_tool},
    {"git_commit", git_commit_tool},
    {"run_tests", run_command_tool},
    {"check_syntax", run_command_tool},
}};

constexpr std::array<std::string_view, 7> kLiveTools = {
    "get_live_diagnostics",  "lsp_hover",         "lsp_definition",       "lsp_references",
    "lsp_list_code_actions", "lsp_rename_symbol", "lsp_apply_code_action"};

Error unknown_tool(const ToolCall& call, const ToolContext& context) {
  return Error(translate(context.locale, "mcp-unknown-tool", {{"tool", call.name}}));
}

// The runtime's answer: its result, or the error that `not_served` makes when it does not serve
// the tool.
Result<ToolResult> ask_runtime(const ToolCall& call, const ToolContext& context, Error not_served,
                               std::stop_token stop) {
  // The answer has two layers: an outer error means the call itself failed, an empty optional
  // means the runtime does not serve this tool. Callers test live_runtime for null first, as it is
  // dereferenced here.
  auto served = context.live_runtime->call_tool(call, context.workspace_root, context.locale,
                                                context.graph.get(), std::move(stop));
  if (!served) return fail(served.error());
  if (!*served) return fail(std::move(not_served));
  return std::move(**served);
}

}  // namespace

bool is_live_tool(std::string_view name) {
  return std::ranges::find(kLiveTools, name) != kLiveTools.end();
}

Result<ToolResult> execute_tool_call(ToolCall call, ToolContext context, std::stop_token stop) {
  // A context without a registry knows no tools, so any name is refused as unknown.
  if (!context.registry || lookup_tool_definition(*context.registry, call.name) == nullptr) {
    return fail(unknown_tool(call, context));
  }
  if (call.args_error) return fail("invalid tool arguments: " + *call.args_error);
  if (Status allowed = validate_tool_call(call, context.locale); !allowed) {
    return fail(allowed.error());
  }
  const auto handler =
      std::ranges::find(kHandlers, call.name, &std::pair<std::string_view, Handler>::first);
  if (handler != kHandlers.end()) return handler->second(call, context, std::move(stop));
  if (is_live_tool(call.name)) {
    // The tool is known but nothing is there to serve it, so the message differs from the one for
    // an unknown tool.
    if (context.live_runtime == nullptr) return fail(std::string(kLiveRuntimeUnavailable));
    return ask_runtime(call, context, Error(std::string(kLiveRuntimeUnavailable)), std::move(stop));
  }
  // A registered tool of no built-in family: only a runtime can serve it.
  if (context.live_runtime == nullptr) return fail(unknown_tool(call, context));
  Error unknown = unknown_tool(call, context);
  return ask_runtime(call, context, std::move(unknown), std::move(stop));
}

}  // namespace vy
