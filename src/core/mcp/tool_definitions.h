#pragma once
// The catalogue's tool families, each in its own order; tool_catalogue.cpp puts them together and
// applies the flags.

#include <vector>

#include "core/mcp/tool_catalogue.h"

namespace vy {

std::vector<ToolDefinition> file_tools();            // get_file_tree … search_in_files
std::vector<ToolDefinition> graph_tools();           // semantic_search … describe_file_relations
std::vector<ToolDefinition> workspace_task_tools();  // get_workspace_tasks, run_workspace_task
std::vector<ToolDefinition> live_tools();            // get_live_diagnostics, lsp_* queries
std::vector<ToolDefinition> task_journal_tools();    // start_task … complete_task
std::vector<ToolDefinition> command_tools();         // run_tests, check_syntax
std::vector<ToolDefinition> write_file_tools();      // write_file
std::vector<ToolDefinition> git_tools();             // git_status, git_diff, git_commit
std::vector<ToolDefinition> lsp_edit_tools();        // lsp_rename_symbol, lsp_apply_code_action

}  // namespace vy
