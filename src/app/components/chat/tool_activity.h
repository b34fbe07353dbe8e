#pragma once
// Activity rows: what the assistant is doing, one row per tool call, collected in one compact
// System message (the activity group) per run.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/chat/chat_records.h"
#include "core/mcp/tool_call.h"

namespace vy::app {

// A group never shows more rows than this; the oldest go first.
inline constexpr std::size_t kMaxActivityRows = 16;

// The running row of one tool call: label, a detail from the arguments, a count badge.
ChatActivityItem tool_call_row(const ToolCall& call, bool russian);

// Pieces of the text split at "\n"; a final break starts no piece; the empty text counts 0.
std::uint64_t line_count(std::string_view text);

// The current group of a view's run: its key and title are kept until the run ends.
struct ActivityGroupState {
  std::optional<std::uint64_t> active_run_id;
  std::optional<std::string> active_group_key;
  std::optional<std::string> active_group_title;
  std::uint64_t next_group_index = 1;
};

struct ActivityGroup {
  std::string key;
  std::string title;
};

// The current group, made ("run-{run}-group-{index}") when none is set.
ActivityGroup ensure_activity_group(ActivityGroupState& state, bool for_apply_heal, bool russian);

// The compact System message that holds a group's rows; no row yet.
ChatMessageView activity_group_message(const ActivityGroup& group,
                                       std::optional<std::uint64_t> run_id);

// Drops the group's oldest rows beyond the cap and counts them in omitted_activities.
void cap_activity_rows(ChatMessageView& group);

// Appends the row to the newest compact System message of that key, or to a new group message at
// the end; then drops the oldest rows beyond the cap.
void append_activity_row(std::vector<ChatMessageView>& messages, const ActivityGroup& group,
                         std::optional<std::uint64_t> run_id, ChatActivityItem row);

}  // namespace vy::app
