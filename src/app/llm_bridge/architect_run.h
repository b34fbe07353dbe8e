#pragma once
// One assistant run (a Chat, Plan or Edit request) as a job: it refuses to run without a
// workspace, chooses the provider, runs the request's loop and ends with exactly one terminal
// event: AnswerReady, PlanReady, ProposalReady or RunFailed.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/llm_bridge/run_events.h"
#include "app/state/chat/chat_records.h"
#include "app/state/state_records.h"
#include "core/graph/graph_records.h"
#include "core/runtime/write_turns.h"

namespace vy::app {

enum class ArchitectRequestKind : std::uint8_t { Chat = 0, Plan = 1, Edit = 2 };

inline constexpr std::size_t kChatToolSteps = 24;
inline constexpr std::size_t kPlanToolSteps = 12;
inline constexpr std::string_view kWorkspaceNotOpened = "workspace is not opened";

struct ArchitectRequest {
  ProviderSettings settings;
  std::string server_url;
  std::string token;
  GraphSnapshot graph;
  std::vector<ChatMessageView> history;
  std::string instruction;
  std::vector<std::string> focus_files;
  std::string problems_digest;
  std::optional<std::filesystem::path> workspace_root;
  ArchitectRequestKind kind = ArchitectRequestKind::Chat;
  ChatRunSender events;
  // The limit of each program a tool runs.
  std::chrono::milliseconds command_time_limit{60'000};
  // The application's write turns (AppState::document_writes), taken by write_file.
  std::shared_ptr<WriteTurns> write_turns;
};

void run_architect_request(ArchitectRequest request, std::stop_token stop);

}  // namespace vy::app
