#pragma once
// The Chat and Plan requests: tool-calling conversations with the model. Each answer with tool
// calls leads to one tool step, and the model is asked again with the grown conversation; the
// first answer without calls ends the request (Plan: it must hold a readable plan). More tool steps
// than the limit end it with "tool call limit exceeded".
//
// The loop is written once over a type-erased ask; run_agent_chat and run_agent_plan instantiate
// it for each provider type.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/architect/tool_step.h"
#include "core/graph/graph_records.h"
#include "core/llm/chat_records.h"
#include "core/llm/llm_provider.h"
#include "core/prompts/model_settings.h"
#include "core/prompts/structured_reply.h"
#include "core/support/result.h"

namespace vy {

inline constexpr std::string_view kToolCallLimitExceeded = "tool call limit exceeded";
inline constexpr std::size_t kDefaultChatToolSteps = 12;
inline constexpr std::size_t kDefaultPlanToolSteps = 8;
inline constexpr std::uint32_t kChatMaxTokens = 8000;

struct AgentChatRequest {
  std::optional<std::size_t> max_tool_steps;
  std::string locale;
  std::string model;
  std::vector<llm::ChatMessage> messages;  // the conversation, ending with the instruction
  std::filesystem::path workspace_root;
  std::shared_ptr<const GraphSnapshot> graph;
  ModelSettings settings;
  // Each non-empty streamed piece of every answer.
  std::function<void(std::string)> on_text;
  ToolActivitySink activity;
  std::chrono::milliseconds command_time_limit{60'000};
  // The turns write_file takes, shared with the editor's saves.
  std::shared_ptr<WriteTurns> write_turns;
};

struct AgentPlanRequest {
  std::optional<std::size_t> max_tool_steps;
  std::string instruction;
  std::string locale;
  std::string model;
  std::filesystem::path workspace_root;
  std::shared_ptr<const GraphSnapshot> graph;
  ModelSettings settings;
  ToolActivitySink activity;
  std::chrono::milliseconds command_time_limit{60'000};
  // The turns write_file takes, shared with the editor's saves.
  std::shared_ptr<WriteTurns> write_turns;
};

// One model call of the loop.
using AskModel = std::function<Result<llm::ChatResponse>(const llm::ChatRequest&)>;

// The registry every assistant run offers: write_file allowed, commands and language-server
// edits not.
ToolRegistry agent_tool_registry();

// The content of the last user message, or the empty text.
std::string last_user_message(const std::vector<llm::ChatMessage>& messages);

// Asks, runs the tool steps, asks again; gives the first answer without tool calls.
Result<llm::ChatResponse> run_tool_loop(llm::ChatRequest request, std::size_t limit,
                                        const ToolRunInputs& inputs,
                                        const ToolActivitySink& activity, const AskModel& ask,
                                        std::stop_token stop);

Result<llm::ChatResponse> run_agent_chat_with(AgentChatRequest request, const AskModel& ask,
                                              std::stop_token stop);
Result<PlanReply> run_agent_plan_with(AgentPlanRequest request, const AskModel& ask,
                                      std::stop_token stop);

template <llm::LlmProvider Provider>
Result<llm::ChatResponse> run_agent_chat(const Provider& provider, AgentChatRequest request,
                                         std::stop_token stop = {}) {
  std::function<void(std::string)> on_text = request.on_text;
  const llm::DeltaCallback on_delta = [on_text](std::string piece) {
    if (!piece.empty() && on_text) on_text(std::move(piece));
  };
  return run_agent_chat_with(
      std::move(request),
      [&](const llm::ChatRequest& chat) { return provider.chat_stream(chat, on_delta, stop); },
      stop);
}

template <llm::LlmProvider Provider>
Result<PlanReply> run_agent_plan(const Provider& provider, AgentPlanRequest request,
                                 std::stop_token stop = {}) {
  return run_agent_plan_with(
      std::move(request), [&](const llm::ChatRequest& chat) { return provider.chat(chat, stop); },
      stop);
}

}  // namespace vy
