/*
 * Recognises a read-only tool call that repeats an earlier one and answers it with a refusal
 * instead of a second run. A call is identified by generation, tool name and arguments, and the
 * caller owns the map of remembered results. The check belongs before a tool runs and the
 * remembering after it. A new generation changes the keys, so calls made before it no longer count
 * as repeats.
 */
#include "core/architect/duplicate_guard.h"

#include <algorithm>
#include <array>

#include "core/support/json.h"

namespace vy {

namespace {

// Only these names take part in duplicate blocking. A tool in neither list is never blocked and
// does not count as mutating, so a new tool has to be entered in the list that fits it.
constexpr std::array<std::string_view, 14> kReadOnlyTools = {"lsp_hover",
                                                             "get_file_tree",
                                                             "lsp_definition",
                                                             "lsp_references",
                                                             "search_in_files",
                                                             "semantic_search",
                                                             "read_file_excerpt",
                                                             "list_file_symbols",
                                                             "read_task_journal",
                                                             "inspect_graph_node",
                                                             "get_workspace_tasks",
                                                             "get_live_diagnostics",
                                                             "lsp_list_code_actions",
                                                             "describe_file_relations"};

// Tools that run something, such as run_tests and check_syntax, stand here beside those that write
// files.
constexpr std::array<std::string_view, 9> kMutatingTools = {"run_tests",
                                                            "write_file",
                                                            "start_task",
                                                            "check_syntax",
                                                            "complete_task",
                                                            "run_workspace_task",
                                                            "write_task_checkpoint",
                                                            "lsp_apply_code_action",
                                                            "lsp_rename_symbol"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  // The match is exact and case-sensitive.
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool is_read_only_tool(std::string_view name) {
  return listed(kReadOnlyTools, name);
}

bool is_mutating_tool(const ToolCall& call) {
  return listed(kMutatingTools, call.name);
}

// For generation 3 and a get_file_tree call with empty object arguments the key is
// "3:get_file_tree:{}".
std::string tool_call_key(const ToolCall& call, std::uint64_t generation) {
  std::string args;
  try {
    args = json::dump_compact(call.args);
  } catch (const std::exception&) {
    // A dump that throws still yields a key, with null in place of the arguments, so the exception
    // does not leave the guard.
    args = "null";
  }
  return std::to_string(generation) + ":" + call.name + ":" + args;
}

std::optional<ToolResult> check_duplicate_tool_call(
    const ToolCall& call, std::uint64_t generation,
    const std::unordered_map<std::string, ToolResult>& remembered) {
  if (!is_read_only_tool(call.name)) return std::nullopt;
  // The empty test comes first to avoid dumping the arguments when nothing is remembered. Only the
  // presence of the key counts; the stored result is not returned.
  if (remembered.empty() || !remembered.contains(tool_call_key(call, generation))) {
    return std::nullopt;
  }
  nlohmann::ordered_json data = nlohmann::ordered_json::object();
  // Gives the refusal in machine-readable form beside the text, with the generation in which the
  // repeat happened.
  data["reason"] = "duplicate_read_only_tool_call";
  data["tool"] = call.name;
  data["generation"] = generation;
  return ToolResult{call.name, false, "", std::string(kDuplicateBlockedText), std::move(data)};
}

void remember_tool_result(const ToolCall& call, std::uint64_t generation, const ToolResult& result,
                          std::unordered_map<std::string, ToolResult>& remembered) {
  if (!is_read_only_tool(call.name)) return;
  // Success is not examined, so a failed result passed in here blocks a repeat too. A second
  // result under the same key replaces the first.
  remembered.insert_or_assign(tool_call_key(call, generation), result);
}

}  // namespace vy
