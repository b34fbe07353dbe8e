#pragma once
// What the bridge's end-to-end tests share: the scripted model service behind each provider row,
// the job run to its end on the test's thread, and its events as a list.

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/llm_bridge/run_events.h"
#include "app/state/state_records.h"
#include "support/scoped_env.h"
#include "support/scripted_model_server.h"

namespace vy::app::test {

using vy::test::ModelWire;

// One way the application reaches a model service.
struct ProviderRow {
  std::string name;
  ModelWire wire;
};

inline const std::vector<ProviderRow>& provider_rows() {
  static const std::vector<ProviderRow> rows = {
      {"gateway by token", ModelWire::Gateway},
      {"deepseek by key", ModelWire::DeepSeek},
      {"ollama by base url", ModelWire::OllamaCompat},
      {"ollama native from the environment", ModelWire::OllamaNative},
  };
  return rows;
}

// The settings (and, in `env`, the variables) that send a job to `server` in the row's way.
struct ProviderSetup {
  ProviderSettings settings;
  std::string server_url;
  std::string token;
};

inline ProviderSetup provider_setup(ModelWire wire, const std::string& url,
                                    vy::test::ScopedEnv& env) {
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "OLLAMA_MODE"}) {
    env.unset(name);
  }
  ProviderSetup setup;
  setup.settings.model = "scripted-model";
  switch (wire) {
    case ModelWire::Gateway:
      setup.server_url = url;
      setup.token = "session-token";
      break;
    case ModelWire::DeepSeek:
      setup.settings.kind = llm::ProviderKind::DeepSeek;
      setup.settings.api_key = "sk-test";
      setup.settings.base_url = url;
      break;
    case ModelWire::OllamaCompat:
      setup.settings.kind = llm::ProviderKind::Ollama;
      setup.settings.base_url = url;
      break;
    case ModelWire::OllamaNative:
      setup.settings.kind = llm::ProviderKind::Ollama;
      env.set("OLLAMA_API_KEY", "").set("OLLAMA_BASE_URL", url);
      break;
  }
  return setup;
}

// Runs `job` with a fresh channel's sender on this thread, then takes every event it sent.
inline std::vector<ChatRunEvent> run_to_end(
    const std::function<void(ChatRunSender, std::stop_token)>& job, std::stop_token stop = {}) {
  auto [sender, receiver] = channel<ChatRunEvent>();
  job(std::move(sender), stop);
  std::vector<ChatRunEvent> events;
  while (auto next = receiver.try_recv()) events.push_back(std::move(*next));
  return events;
}

inline std::string event_name(const ChatRunEvent& event) {
  static const char* const kNames[] = {"TextDelta",      "ToolCallStarted", "ToolCallFinished",
                                       "AnswerReady",    "PlanReady",       "ProposalReady",
                                       "StageChanged",   "CycleLogLine",    "CycleFinished",
                                       "ChangesApplied", "RunFailed"};
  return kNames[event.index()];
}

// One line per event, with what a test compares of it.
inline std::string describe_event(const ChatRunEvent& event) {
  std::string out = event_name(event);
  if (auto* e = std::get_if<TextDelta>(&event)) out += " " + e->text;
  if (auto* e = std::get_if<ToolCallStarted>(&event)) out += " " + e->call.name;
  if (auto* e = std::get_if<ToolCallFinished>(&event)) {
    out += " " + e->result.name + (e->result.success ? " ok" : " failed: " + e->result.stderr);
  }
  if (auto* e = std::get_if<AnswerReady>(&event)) out += " " + e->content;
  if (auto* e = std::get_if<StageChanged>(&event)) {
    out +=
        " " + e->label + " " + std::to_string(e->attempt) + "/" + std::to_string(e->max_attempts);
  }
  if (auto* e = std::get_if<CycleLogLine>(&event)) out += (e->is_error ? " ! " : " ") + e->text;
  if (auto* e = std::get_if<RunFailed>(&event)) out += " " + e->message;
  return out;
}

inline std::vector<std::string> describe_events(const std::vector<ChatRunEvent>& events,
                                                bool with_text = true) {
  std::vector<std::string> out;
  for (const ChatRunEvent& event : events) {
    if (!with_text && std::holds_alternative<TextDelta>(event)) continue;
    out.push_back(describe_event(event));
  }
  return out;
}

}  // namespace vy::app::test
