/*
 * Passes the editor's three proposal actions on to the chat view. Each override runs the chat
 * view's method of the same name through update, which supplies the view and the context that the
 * ProposalActions interface does not carry.
 */
#include "app/components/workspace/chat_proposal_actions.h"

#include <utility>

namespace vy::app {
namespace {

class ChatProposalActions final : public ProposalActions {
 public:
  explicit ChatProposalActions(ui::WeakEntity<ChatView> chat) : chat_(std::move(chat)) {}

  void apply_proposal(ui::App& app) override {
    chat_.update(app, [](ChatView& v, ui::Context<ChatView>& cx) { v.apply_proposal(cx); });
  }
  void apply_proposal_with_auto_heal(ui::App& app) override {
    chat_.update(
        app, [](ChatView& v, ui::Context<ChatView>& cx) { v.apply_proposal_with_auto_heal(cx); });
  }
  void discard_proposal(ui::App& app) override {
    chat_.update(app, [](ChatView& v, ui::Context<ChatView>& cx) { v.discard_proposal(cx); });
  }

 private:
  // Weak, so that an editor holding these actions does not keep the chat view alive.
  ui::WeakEntity<ChatView> chat_;
};

}  // namespace

std::shared_ptr<ProposalActions> chat_proposal_actions(ui::WeakEntity<ChatView> chat) {
  return std::make_shared<ChatProposalActions>(std::move(chat));
}

}  // namespace vy::app
