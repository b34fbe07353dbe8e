#pragma once
// The editor's review controls act on the proposal through the assistant panel, which owns the
// apply and auto-fix runs and reports their outcome in the chat.

#include <memory>

#include "app/components/chat/chat_view.h"
#include "app/components/editor/proposal_actions.h"
#include "ui/ui.h"

namespace vy::app {

// Forwards to the chat view while it lives; a gone view makes every call a no-op.
std::shared_ptr<ProposalActions> chat_proposal_actions(ui::WeakEntity<ChatView> chat);

}  // namespace vy::app
