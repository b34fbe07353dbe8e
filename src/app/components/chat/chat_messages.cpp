/*
 * Builds plain System messages, reports a busy run and searches the conversation backwards for the
 * message to update; a search returns null or a pointer into the caller's vector, which holds only
 * until that vector grows.
 */
#include "app/components/chat/chat_messages.h"

#include <utility>

namespace vy::app {

ChatMessageView system_message(std::string content) {
  ChatMessageView message;
  message.role = ChatRole::System;
  message.content = std::move(content);
  return message;
}

ChatMessageView* find_streaming_answer(std::vector<ChatMessageView>& messages,
                                       std::optional<std::uint64_t> run_id) {
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->role != ChatRole::Assistant || !it->streaming) continue;
    // A message without a run id does not match a given one, so it is passed over too.
    if (run_id && it->run_id != run_id) continue;
    return &*it;
  }
  return nullptr;
}

void report_run_busy(AppState& state) {
  set_status(state, localized(state, "Assistant is already running. Cancel the current run first",
                              "Ассистент уже выполняет задачу. Сначала останови текущий запуск"));
}

ChatMessageView* find_group_message(std::vector<ChatMessageView>& messages, std::string_view key) {
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->role == ChatRole::System && it->compact && it->group_key == key) return &*it;
  }
  return nullptr;
}

}  // namespace vy::app
