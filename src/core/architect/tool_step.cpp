/*
 * Runs a model answer's tool calls in order and records each exchange in the conversation. A call
 * is first looked up in the duplicate guard; only a miss reaches the dispatcher, and its result is
 * then remembered. Blocked, failed and successful calls all end in a ToolResult, so they are
 * reported the same way.
 */
#include "core/architect/tool_step.h"

#include "core/mcp/tools/dispatcher.h"

namespace vy {

std::vector<ToolCall> collect_tool_calls(const llm::ChatResponse& response) {
  if (!response.tool_calls.empty()) return response.tool_calls;
  // The text is searched only when there are no native calls, and yields at most one.
  if (auto call = extract_tool_call(response.content)) return {std::move(*call)};
  return {};
}

ToolResult tool_failure_result(const ToolCall& call, Error error) {
  nlohmann::ordered_json data = nlohmann::ordered_json::object();
  data["reason"] = "tool_execution_failed";
  data["tool"] = call.name;
  data["args"] = call.args;
  return ToolResult{call.name, false, "", error.message(), std::move(data)};
}

void run_tool_step(const std::vector<ToolCall>& calls, std::vector<llm::ChatMessage>& conversation,
                   DuplicateGuard& guard, const ToolRunInputs& inputs, const ToolActivitySink& sink,
                   std::stop_token stop) {
  for (const ToolCall& call : calls) {
    if (stop.stop_requested()) return;
    if (sink.call_started) sink.call_started(call);
    conversation.push_back({llm::MessageRole::Assistant, format_tool_call_message(call)});
    std::optional<ToolResult> result =
        check_duplicate_tool_call(call, guard.generation, guard.remembered);
    if (!result) {
      ToolContext context{inputs.workspace_root,
                          inputs.locale,
                          inputs.registry,
                          inputs.graph,
                          nullptr,
                          inputs.command_time_limit,
                          {},
                          inputs.write_turns};
      auto executed = execute_tool_call(call, std::move(context), stop);
      // A stop during execution discards the result: it is neither remembered, reported nor added
      // to the conversation.
      if (stop.stop_requested()) return;
      result = executed ? std::move(*executed) : tool_failure_result(call, executed.error());
      remember_tool_result(call, guard.generation, *result, guard.remembered);
      // Raised after remembering, so the result is filed under the generation the call ran in.
      // Later keys start with the new number and no longer match earlier reads. A failed mutating
      // call counts too.
      if (is_mutating_tool(call)) ++guard.generation;
    }
    if (sink.call_finished) sink.call_finished(*result);
    conversation.push_back({llm::MessageRole::User, format_tool_result_message(*result)});
  }
}

}  // namespace vy
