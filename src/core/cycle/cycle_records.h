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
  // After a rollback: files that changed since the snapshot without the cycle writing them, kept
  // as they were rather than reset.
  std::vector<std::string> kept_files;

  friend bool operator==(const CycleOutcome&, const CycleOutcome&) = default;
};

}  // namespace vy
