#pragma once
// One tool step of the agent loop: the calls of one model answer run one after another through
// the duplicate guard and the dispatcher; each call and its result go into the conversation (an
// assistant message, then a user message) and to the run's activity sink.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "core/architect/duplicate_guard.h"
#include "core/graph/graph_records.h"
#include "core/llm/chat_records.h"
#include "core/mcp/tool_call.h"
#include "core/mcp/tool_catalogue.h"
#include "core/runtime/write_turns.h"
#include "core/support/result.h"

namespace vy {

// Where a run reports its tool activity; an empty function drops that report.
struct ToolActivitySink {
  std::function<void(const ToolCall&)> call_started;
  std::function<void(const ToolResult&)> call_finished;
};

// What every call of a run works with; the registry and the graph belong to the run.
struct ToolRunInputs {
  std::filesystem::path workspace_root;
  std::string locale;
  std::shared_ptr<const ToolRegistry> registry;
  std::shared_ptr<const GraphSnapshot> graph;
  std::chrono::milliseconds command_time_limit{60'000};
  // Shared with the other writers of the workspace's files; none: the tools wait for nobody.
  std::shared_ptr<WriteTurns> write_turns;
};

// The answer's native calls, or else the one call found in its text.
std::vector<ToolCall> collect_tool_calls(const llm::ChatResponse& response);

// The result that stands for a call whose execution returned an error.
ToolResult tool_failure_result(const ToolCall& call, Error error);

void run_tool_step(const std::vector<ToolCall>& calls, std::vector<llm::ChatMessage>& conversation,
                   DuplicateGuard& guard, const ToolRunInputs& inputs, const ToolActivitySink& sink,
                   std::stop_token stop);

}  // namespace vy
