#pragma once
// What the editor asks of the assistant panel: applying or discarding the proposal under review.
// The chat controller implements it; the editor holds a strong handle set by the workspace window
// once the panel exists, and reports "Assistant panel is unavailable" until then.

#include "ui/app.h"

namespace vy::app {

class ProposalActions {
 public:
  virtual ~ProposalActions() = default;
  // Each checks and reports its own refusals ("No proposal to apply", "No accepted changes to
  // apply", "No proposal to discard"); pending hunks count as accepted.
  virtual void apply_proposal(ui::App& app) = 0;
  virtual void apply_proposal_with_auto_heal(ui::App& app) = 0;
  virtual void discard_proposal(ui::App& app) = 0;
};

}  // namespace vy::app
