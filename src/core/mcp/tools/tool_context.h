#pragma once
// What one tool call runs with, and the interface through which a running IDE could serve the live
// tools (and any further registered tool without a built-in handler).

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/graph/graph_records.h"
#include "core/mcp/tool_call.h"
#include "core/mcp/tool_catalogue.h"
#include "core/mcp/tools/command_runs.h"
#include "core/runtime/write_turns.h"
#include "core/support/result.h"

namespace vy {

class LiveIdeRuntime {
 public:
  virtual ~LiveIdeRuntime() = default;

  // A result when the runtime served the call (returned to the model as it is), none when it does
  // not serve this tool, or an error. Blocks the calling worker; `stop` asks it to give up.
  virtual Result<std::optional<ToolResult>> call_tool(const ToolCall& call,
                                                      const std::filesystem::path& workspace_root,
                                                      std::string_view locale,
                                                      const GraphSnapshot* graph,
                                                      std::stop_token stop) = 0;
};

// Built afresh for every call. The registry, the graph snapshot and the runtime belong to the
// assistant run and outlive the call.
struct ToolContext {
  std::filesystem::path workspace_root;
  std::string locale;
  std::shared_ptr<const ToolRegistry> registry;
  std::shared_ptr<const GraphSnapshot> graph;  // absent when the run has none
  LiveIdeRuntime* live_runtime = nullptr;      // absent in every run of the assistant
  // The limit of each program run of a tool (tests shorten it).
  std::chrono::milliseconds command_time_limit{60'000};
  // Runs the programs of the command and task tools; empty: default_tool_command_runner().
  ToolCommandRunner command_runner;
  // The write turns of the workspace's files, shared with every other writer of them (the
  // editor's saves among them); none: the tools' writes wait for nobody.
  std::shared_ptr<WriteTurns> write_turns;
};

}  // namespace vy
