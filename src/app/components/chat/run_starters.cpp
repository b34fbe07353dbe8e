/*
 * Connects the RunStarters interface to the free functions that start the background runs. The
 * object has no state of its own, so one shared instance serves every caller, and each run's
 * handle goes straight back to whoever asked for it.
 */
#include "app/components/chat/run_starters.h"
#include "core/support/never_destroyed.h"

#include <utility>

namespace vy::app {
namespace {

class RealRunStarters final : public RunStarters {
 public:
  AssistantRunHandle start_assistant_run(std::shared_ptr<AppState> state,
                                         std::vector<ChatMessageView> history,
                                         std::string instruction,
                                         ArchitectRequestKind kind) override {
    // The qualified name is required: unqualified, it would find this member function and call
    // itself.
    return vy::app::start_assistant_run(std::move(state), std::move(history),
                                        std::move(instruction), kind);
  }
  AssistantRunHandle spawn_apply_proposal(std::shared_ptr<AppState> state) override {
    return vy::app::spawn_apply_proposal(std::move(state));
  }
  AssistantRunHandle spawn_apply_with_auto_heal(std::shared_ptr<AppState> state) override {
    return vy::app::spawn_apply_with_auto_heal(std::move(state));
  }
};

}  // namespace

std::shared_ptr<RunStarters> real_run_starters() {
  // Built on the first call; later calls return another shared_ptr to the same object.
  static const NeverDestroyed<std::shared_ptr<RunStarters>> starters(
      std::make_shared<RealRunStarters>());
  return *starters;
}

}  // namespace vy::app
