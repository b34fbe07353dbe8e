#pragma once
// What one verification run found and what a whole apply-and-verify cycle did.

#include <cstdint>
#include <string>
#include <vector>

namespace vy {

// The output of exactly one command: the first that failed, or the last when all passed. The
// empty report (passed) stands for a workspace without verification commands.
struct VerificationReport {
  std::string stdout;
  std::string stderr;
  bool passed = true;

  friend bool operator==(const VerificationReport&, const VerificationReport&) = default;
};

struct CycleOutcome {
  std::vector<std::string> files;  // every path the cycle wrote or deleted, once each
  VerificationReport report;       // of the last verification
  std::vector<std::string> summaries;
  std::string last_error;  // after a rollback: the last failure text
  std::uint32_t attempts = 0;
  bool rolled_back = false;
  // Files the user changed while the cycle ran, left as they made them: after a rollback, every
  // file changed since the snapshot other than by the cycle (its own targets included, when
  // changed since its last write to them); else the targets whose fixes were not written for it.
  std::vector<std::string> kept_files;

  friend bool operator==(const CycleOutcome&, const CycleOutcome&) = default;
};

}  // namespace vy
