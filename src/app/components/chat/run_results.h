#pragma once
// The pure half of a run's results: finishing tool rows, stage rows, the texts of plans, change
// sets and applies, and the label, outcome and status each kind of run end shows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/chat/chat_records.h"

namespace vy::app {

enum class RunEnd : std::uint8_t {
  ChatCompleted,
  PlanReady,
  ProposalReady,
  HealRolledBack,
  Healed,
  Applied
};

struct RunEndTexts {
  std::string usage_label;             // the usage note's label
  std::optional<std::string> outcome;  // a System message before the note
  std::string status;
};

RunEndTexts run_end_texts(RunEnd end, bool russian);

// compact_preview (180) of stderr when it is not blank, else of stdout; empty when both are blank.
std::string tool_result_preview(std::string_view stdout_text, std::string_view stderr_text);

// Finishes the newest Running row of the tool (preview appended to its detail), or appends a
// finished row when none runs.
void record_tool_result(std::string_view preview, std::string_view tool_name, bool success,
                        std::vector<ChatActivityItem>& activities);

// A Running "auto-heal" row labelled with the stage line; the stage before it ends as a Success,
// since a stage starts only when the one before has done its work.
void push_stage_activity(std::string_view line, std::vector<ChatActivityItem>& activities);

// Ends every stage row still Running with `status` (the cycle's last stage when the run ends);
// tool rows are left as they are.
void end_stage_activities(std::vector<ChatActivityItem>& activities, ActivityStatus status);

// "{label} ({attempt}/{max_attempts})".
std::string stage_text(std::string_view label, std::uint32_t attempt, std::uint32_t max_attempts);

// The reasoning to keep on an answer: none when absent, blank or the answer again up to spacing.
std::optional<std::string> distinct_reasoning(std::string_view content,
                                              const std::optional<std::string>& reasoning);

std::string plan_text(std::string_view summary, const std::vector<std::string>& files,
                      const std::vector<std::string>& steps, const std::vector<std::string>& tests,
                      bool russian);

// The assistant's message once a change set is ready for review.
std::string change_set_ready_text(std::string_view summary, bool russian);

// "Applied successfully: written: a, b | deleted: c".
std::string apply_summary_text(const std::vector<std::string>& written,
                               const std::vector<std::string>& deleted, bool russian);

}  // namespace vy::app
