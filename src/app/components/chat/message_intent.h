#pragma once
// Which kind of assistant request a typed message asks for: edits when it asks for changes (or,
// while a proposal is on the table, when it agrees to go on), otherwise a conversational answer.
// Typed text never asks for a plan.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/llm_bridge/architect_run.h"
#include "app/state/chat/chat_records.h"

namespace vy::app {

// White space trimmed at both ends, then the full Unicode lower-case mapping.
std::string normalize_intent_text(std::string_view text);

// The text agrees to go ahead ("ok", "давай", "do it", ...).
bool is_confirmation(std::string_view text);

// A proposal is on the table: it has files, or one of the six newest messages that are not the
// user's speaks of edits, patches or files.
bool mentions_proposal(bool proposal_has_files, const std::vector<ChatMessageView>& messages);

// `proposal_mentioned` is asked only for a non-empty message.
ArchitectRequestKind choose_request_kind(std::string_view text,
                                         const std::function<bool()>& proposal_mentioned);

}  // namespace vy::app
