/*
 * Drives Chat and Plan requests as a conversation between the model and the tools. Both entry
 * points build the registry, select the graph nodes that fit the request text, fill a chat request
 * and pass it to run_tool_loop, which owns the growing message list. The prompt shows only the
 * selected nodes, while the tools get the whole graph. Chat returns the closing answer unchanged;
 * Plan parses it.
 */
#include "core/architect/agent_loop.h"

#include "core/architect/agent_prompt.h"
#include "core/architect/relevant_nodes.h"
#include "core/mcp/tool_specs.h"
#include "core/prompts/architect_prompts.h"

namespace vy {

namespace {

constexpr std::size_t kSelectionDepth = 2;

Error cancelled_run() {
  return Error("the run was cancelled");
}

}  // namespace

ToolRegistry agent_tool_registry() {
  return build_tool_registry(
      {.allow_commands = false, .allow_write = true, .allow_lsp_edits = false});
}

std::string last_user_message(const std::vector<llm::ChatMessage>& messages) {
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->role == llm::MessageRole::User) return it->content;
  }
  return {};
}

Result<llm::ChatResponse> run_tool_loop(llm::ChatRequest request, std::size_t limit,
                                        const ToolRunInputs& inputs,
                                        const ToolActivitySink& activity, const AskModel& ask,
                                        std::stop_token stop) {
  // Lives for the whole request, so a call repeated in a later step can still be recognised.
  DuplicateGuard guard;
  std::size_t steps = 0;
  while (true) {
    // Tested before each model call, so a stop that arrives during a tool step prevents the next
    // request.
    if (stop.stop_requested()) return fail(cancelled_run());
    auto response = ask(request);
    if (!response) return std::unexpected(std::move(response.error()));
    std::vector<ToolCall> calls = collect_tool_calls(*response);
    if (calls.empty()) return std::move(*response);
    // Counted only for answers with calls, and before their tools run. With a limit of 2, two
    // steps run and a third answer with calls ends the request; with a limit of 0, a direct answer
    // still succeeds.
    if (++steps > limit) return fail(std::string(kToolCallLimitExceeded));
    run_tool_step(calls, request.messages, guard, inputs, activity, stop);
  }
}

Result<llm::ChatResponse> run_agent_chat_with(AgentChatRequest request, const AskModel& ask,
                                              std::stop_token stop) {
  auto registry = std::make_shared<const ToolRegistry>(agent_tool_registry());
  // A missing graph becomes an empty one, so the selection and the tools can dereference it
  // without a null test.
  const auto graph =
      request.graph ? request.graph : std::make_shared<const GraphSnapshot>(GraphSnapshot{});
  // Must come before the messages are moved into the chat below, since it reads the last user
  // message from them.
  const GraphSnapshot selected =
      select_relevant_graph_nodes(*graph, last_user_message(request.messages), kSelectionDepth);
  llm::ChatRequest chat;
  chat.model = request.model;
  chat.messages.push_back(
      {llm::MessageRole::System,
       build_agent_system_prompt(request.locale, selected, *registry, request.workspace_root)});
  for (llm::ChatMessage& message : request.messages) chat.messages.push_back(std::move(message));
  chat.tools = openai_tools_for_request(*registry);
  chat.temperature = kArchitectTemperature;
  chat.max_tokens = kChatMaxTokens;
  // Applied after the defaults, so whatever it sets replaces the temperature and token limit
  // above.
  apply_model_settings(chat, request.settings);
  const ToolRunInputs inputs{request.workspace_root,     request.locale,     registry, graph,
                             request.command_time_limit, request.write_turns};
  return run_tool_loop(std::move(chat), request.max_tool_steps.value_or(kDefaultChatToolSteps),
                       inputs, request.activity, ask, stop);
}

Result<PlanReply> run_agent_plan_with(AgentPlanRequest request, const AskModel& ask,
                                      std::stop_token stop) {
  auto registry = std::make_shared<const ToolRegistry>(agent_tool_registry());
  const auto graph =
      request.graph ? request.graph : std::make_shared<const GraphSnapshot>(GraphSnapshot{});
  const GraphSnapshot selected =
      select_relevant_graph_nodes(*graph, request.instruction, kSelectionDepth);
  llm::ChatRequest chat = build_plan_prompt(request.instruction, request.locale, request.model,
                                            selected, tool_catalogue_json(*registry));
  // The tools are offered twice, as catalogue text inside the prompt and as definitions in the
  // request itself.
  chat.tools = openai_tools_for_request(*registry);
  apply_model_settings(chat, request.settings);
  const ToolRunInputs inputs{request.workspace_root,     request.locale,     registry, graph,
                             request.command_time_limit, request.write_turns};
  auto answer =
      run_tool_loop(std::move(chat), request.max_tool_steps.value_or(kDefaultPlanToolSteps), inputs,
                    request.activity, ask, stop);
  // A cancelled, failed or over-limit run returns its own error and never reaches the plan parser.
  if (!answer) return std::unexpected(std::move(answer.error()));
  return parse_plan_response(answer->content, answer->raw.value());
}

}  // namespace vy
