#pragma once
// The load's look at runs that never ended: a run still streaming when its thread was stored (the
// program was killed) failed, and so reads its activity groups.

#include <vector>

#include "app/state/chat/chat_records.h"

namespace vy::app {

// Marks as of a failed run the activity groups that follow a streaming answer of the same run, up
// to the next question (normalize_thread_text marks the answer). Called before that clears the
// streaming flags.
void mark_interrupted_runs(std::vector<ChatMessageView>& messages);

}  // namespace vy::app
