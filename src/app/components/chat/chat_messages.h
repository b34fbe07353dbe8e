#pragma once
// The messages the controller writes and the one it streams into.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/app_state.h"
#include "app/state/chat/chat_records.h"

namespace vy::app {

// A System message with the text and nothing else.
ChatMessageView system_message(std::string content);

// The run's streaming answer: the newest streaming Assistant message of the run (of any run when
// `run_id` is none). Searched from the newest end, so it costs the same however long the
// conversation is while the run's answer is near its end.
ChatMessageView* find_streaming_answer(std::vector<ChatMessageView>& messages,
                                       std::optional<std::uint64_t> run_id);

// The status of a send, apply or rework refused while a run is busy.
void report_run_busy(AppState& state);

// The newest compact System message of the activity group.
ChatMessageView* find_group_message(std::vector<ChatMessageView>& messages, std::string_view key);

}  // namespace vy::app
