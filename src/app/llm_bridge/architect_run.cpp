/*
 * Turns one request into a provider call and reports what comes of it. run_architect_request
 * checks for a workspace, has the provider chosen from the settings and passes it to
 * run_architect_loop, which copies the request's fields into the options of a chat, plan or edit
 * call and waits for the result. Tool activity and chat text go out through the same JobEvents
 * while the call runs. A failure is not sent from here: it returns as a Status to run_job_body.
 */
#include "app/llm_bridge/architect_run.h"

#include <memory>

#include "app/llm_bridge/provider_choice.h"
#include "core/architect/agent_loop.h"
#include "core/architect/reply_text.h"
#include "core/cycle/edit_proposal.h"

namespace vy::app {

namespace {

// Keeps the order of the thread; a view whose role is neither User nor Assistant is left out.
std::vector<llm::ChatMessage> conversation_of(const std::vector<ChatMessageView>& history) {
  std::vector<llm::ChatMessage> messages;
  for (const ChatMessageView& view : history) {
    if (view.role == ChatRole::User) messages.push_back({llm::MessageRole::User, view.content});
    if (view.role == ChatRole::Assistant) {
      messages.push_back({llm::MessageRole::Assistant, view.content});
    }
  }
  return messages;
}

// Every tool call and result of the run, as the chat shows them; a Plan's tool activity is shown
// too, so nothing the model writes or runs stays hidden.
ToolActivitySink activity_of(const JobEvents& events) {
  // Both callbacks hold a reference to `events`, so the sink must not outlive the JobEvents in
  // run_architect_request.
  return ToolActivitySink{
      [&events](const ToolCall& call) { events.send(ToolCallStarted{call}); },
      [&events](const ToolResult& result) { events.send(ToolCallFinished{result}); }};
}

template <typename Provider>
Status run_architect_loop(const Provider& provider, const ArchitectRequest& request,
                          const JobEvents& events) {
  const ProviderSettings& settings = request.settings;
  // Dereferenced without a test: run_architect_request has already refused a request that has no
  // workspace.
  const std::filesystem::path& root = *request.workspace_root;
  const std::stop_token& stop = events.stop();
  switch (request.kind) {
    case ArchitectRequestKind::Chat: {
      AgentChatRequest chat;
      chat.max_tool_steps = kChatToolSteps;
      chat.locale = settings.locale;
      chat.model = settings.model;
      chat.messages = conversation_of(request.history);
      // The history stops before the new message, so the instruction goes last: four earlier user
      // and assistant messages make a conversation of five.
      chat.messages.push_back({llm::MessageRole::User, request.instruction});
      chat.workspace_root = root;
      // The request is const here, so this copies the graph; the loop then shares that one
      // read-only snapshot.
      chat.graph = std::make_shared<const GraphSnapshot>(request.graph);
      chat.settings = model_settings_of(settings);
      chat.on_text = [&events](std::string piece) { events.send(TextDelta{std::move(piece)}); };
      chat.activity = activity_of(events);
      chat.command_time_limit = request.command_time_limit;
      chat.write_turns = request.write_turns;
      auto answer = run_agent_chat(provider, std::move(chat), stop);
      if (!answer) return std::unexpected(std::move(answer.error()));
      events.send(AnswerReady{answer->content, assistant_text_from_raw(answer->raw.value())});
      return ok();
    }
    case ArchitectRequestKind::Plan: {
      AgentPlanRequest plan;
      plan.max_tool_steps = kPlanToolSteps;
      plan.instruction = request.instruction;
      plan.locale = settings.locale;
      plan.model = settings.model;
      plan.workspace_root = root;
      plan.graph = std::make_shared<const GraphSnapshot>(request.graph);
      plan.settings = model_settings_of(settings);
      plan.activity = activity_of(events);
      plan.command_time_limit = request.command_time_limit;
      plan.write_turns = request.write_turns;
      // No on_text is set for a plan, so its text reaches the chat whole, in PlanReady, while tool
      // calls are still shown as they happen.
      auto reply = run_agent_plan(provider, std::move(plan), stop);
      if (!reply) return std::unexpected(std::move(reply.error()));
      events.send(PlanReady{std::move(*reply)});
      return ok();
    }
    case ArchitectRequestKind::Edit: {
      // Filled by position, so the values must stay in the field order of EditProposalRequest. No
      // tool sink or write turns are handed over: the result is sent as a proposal, and writing it
      // is left to the apply jobs.
      const EditProposalRequest edit{root,
                                     settings.model,
                                     settings.locale,
                                     request.instruction,
                                     request.focus_files,
                                     request.problems_digest,
                                     model_settings_of(settings)};
      auto proposal = request_edit_proposal(provider, edit, stop);
      if (!proposal) return std::unexpected(std::move(proposal.error()));
      events.send(ProposalReady{request.instruction, std::move(*proposal)});
      return ok();
    }
  }
  return ok();
}

}  // namespace

void run_architect_request(ArchitectRequest request, std::stop_token stop) {
  const JobEvents events(request.events, stop);
  run_job_body(events, [&]() -> Status {
    if (!request.workspace_root) return fail(std::string(kWorkspaceNotOpened));
    // The generic lambda lets run_architect_loop be instantiated for whichever provider type is
    // passed in. It captures by reference, which holds because the request and the events live in
    // this frame until the run has ended.
    return with_run_provider(
        request.settings, request.server_url, request.token,
        [&](const auto& provider) { return run_architect_loop(provider, request, events); });
  });
}

}  // namespace vy::app
