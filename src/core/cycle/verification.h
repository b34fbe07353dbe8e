#pragma once
// The project's checks and tests after a change: the commands its marker files call for, one after
// another in the workspace root, every output line forwarded as a cycle event. A failed or timed
// out command is a report with passed false; only a command that cannot run is an error.

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "core/cycle/cycle_events.h"
#include "core/cycle/cycle_records.h"
#include "core/execution/execution_context.h"
#include "core/support/result.h"

namespace vy {

Result<VerificationReport> run_verification(const ExecutionContext& context,
                                            const std::shared_ptr<SharedCycleReporter>& reporter,
                                            std::uint32_t attempt, std::uint32_t max_attempts,
                                            std::stop_token stop = {});

Result<VerificationReport> run_verification_command(
    const ExecutionContext& context, const std::string& program,
    const std::vector<std::string>& args, const std::shared_ptr<SharedCycleReporter>& reporter,
    std::stop_token stop = {});

}  // namespace vy
