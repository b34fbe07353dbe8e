/*
 * Looks ahead from each streaming assistant answer that has a run id, flagging compact messages as
 * failed.
 */
#include "app/state/chat/interrupted_runs.h"

namespace vy::app {

void mark_interrupted_runs(std::vector<ChatMessageView>& messages) {
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const ChatMessageView& answer = messages[i];
    if (answer.role != ChatRole::Assistant || !answer.streaming || !answer.run_id) continue;
    // Compact messages of another run may stand before the next user message, so the run id is
    // compared too.
    for (std::size_t j = i + 1; j < messages.size() && messages[j].role != ChatRole::User; ++j) {
      if (messages[j].compact && messages[j].run_id == answer.run_id) messages[j].run_failed = true;
    }
  }
}

}  // namespace vy::app
