#pragma once
// What every background job of the assistant sends to the chat controller over its own unbounded
// channel. A job's stream is zero or more progress events (text, tool activity, cycle stages and
// log lines), then exactly one terminal event (its result or RunFailed); once the job's stop token
// fires it sends nothing more.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>

#include "core/cycle/cycle_records.h"
#include "core/cycle/edit_proposal.h"
#include "core/git_ops/staging.h"
#include "core/mcp/tool_call.h"
#include "core/prompts/structured_reply.h"
#include "core/runtime/channel.h"
#include "core/support/result.h"

namespace vy::app {

struct TextDelta {
  std::string text;  // never empty
  friend bool operator==(const TextDelta&, const TextDelta&) = default;
};
struct ToolCallStarted {
  ToolCall call;
  friend bool operator==(const ToolCallStarted&, const ToolCallStarted&) = default;
};
struct ToolCallFinished {
  ToolResult result;
  friend bool operator==(const ToolCallFinished&, const ToolCallFinished&) = default;
};
struct AnswerReady {
  std::string content;
  std::optional<std::string> reasoning;
  friend bool operator==(const AnswerReady&, const AnswerReady&) = default;
};
struct PlanReady {
  PlanReply plan;
  friend bool operator==(const PlanReady&, const PlanReady&) = default;
};
struct ProposalReady {
  std::string instruction;
  EditProposal proposal;
  friend bool operator==(const ProposalReady&, const ProposalReady&) = default;
};
struct StageChanged {
  std::string label;
  std::uint32_t attempt = 0;
  std::uint32_t max_attempts = 0;
  friend bool operator==(const StageChanged&, const StageChanged&) = default;
};
struct CycleLogLine {
  std::string text;
  bool is_error = false;
  friend bool operator==(const CycleLogLine&, const CycleLogLine&) = default;
};
struct CycleFinished {
  CycleOutcome outcome;
  friend bool operator==(const CycleFinished&, const CycleFinished&) = default;
};
struct ChangesApplied {
  StagingOutcome outcome;
  friend bool operator==(const ChangesApplied&, const ChangesApplied&) = default;
};
struct RunFailed {
  std::string message;  // the failure's outermost message
  // The whole failure, with its causes and codes; a default Error when only the message is known.
  Error error;
  friend bool operator==(const RunFailed&, const RunFailed&) = default;
};

using ChatRunEvent = std::variant<TextDelta, ToolCallStarted, ToolCallFinished, AnswerReady,
                                  PlanReady, ProposalReady, StageChanged, CycleLogLine,
                                  CycleFinished, ChangesApplied, RunFailed>;

using ChatRunSender = Sender<ChatRunEvent>;
using ChatRunReceiver = Receiver<ChatRunEvent>;

bool is_terminal_event(const ChatRunEvent& event);

// A job's sending end together with its stop token: sends after the stop are dropped.
class JobEvents {
 public:
  JobEvents(ChatRunSender sender, std::stop_token stop)
      : sender_(std::move(sender)), stop_(std::move(stop)) {}

  void send(ChatRunEvent event) const {
    if (!stop_.stop_requested()) (void)sender_.send(std::move(event));
  }
  const std::stop_token& stop() const { return stop_; }

 private:
  ChatRunSender sender_;
  std::stop_token stop_;
};

// Runs a job body and ends the job with its one failure event: an error the body returns, or an
// exception escaping it, becomes RunFailed with the outermost message and the error itself (nothing
// after a stop).
void run_job_body(const JobEvents& events, const std::function<Status()>& body);

}  // namespace vy::app
