/*
 * Runs the detected commands in turn and reports progress through the shared reporter.
 * run_verification announces a stage for each command and leaves the run to
 * run_verification_command, which brackets the streamed output with started and finished events
 * and turns the result into a report.
 */
#include "core/cycle/verification.h"

#include "core/execution/run_command.h"
#include "core/fs_context/verify_commands.h"

namespace vy {

namespace {

// Kinds other than the two named here are announced as tests.
CycleStage stage_of(VerifyCommandKind kind) {
  return kind == VerifyCommandKind::CargoCheck || kind == VerifyCommandKind::GoBuild
             ? CycleStage::RunningChecks
             : CycleStage::RunningTests;
}

}  // namespace

Result<VerificationReport> run_verification(const ExecutionContext& context,
                                            const std::shared_ptr<SharedCycleReporter>& reporter,
                                            std::uint32_t attempt, std::uint32_t max_attempts,
                                            std::stop_token stop) {
  // With no command detected, this default report is what the caller gets.
  VerificationReport report;
  for (VerifyCommandKind kind : detect_verify_commands(context.root)) {
    reporter->send(CycleStageEvent{stage_of(kind), attempt, max_attempts});
    const VerifyCommand command = verify_command_spec(kind);
    auto ran = run_verification_command(context, command.program, command.args, reporter, stop);
    if (!ran) return ran;
    report = std::move(*ran);
    // The first failure ends the sequence, so the caller sees that command's output. When all
    // pass, the report is the last command's, as each one replaces the one before.
    if (!report.passed) return report;
  }
  return report;
}

Result<VerificationReport> run_verification_command(
    const ExecutionContext& context, const std::string& program,
    const std::vector<std::string>& args, const std::shared_ptr<SharedCycleReporter>& reporter,
    std::stop_token stop) {
  reporter->send(CommandStartedEvent{program, args});
  const std::shared_ptr<SharedCycleReporter> forward = reporter;
  // The callback holds its own shared pointer, so the reporter lives at least as long as the
  // callback.
  const OutputLineCallback forward_verify_output = [forward](const OutputLine& line) {
    forward->send(OutputLineEvent{line.text, line.stream == OutputStream::Stderr});
  };
  auto output =
      run_command_streaming(context, program, args, std::nullopt, forward_verify_output, stop);
  if (!output) return std::unexpected(std::move(output.error()));
  // Tested before the finished event, so a cancelled run is an error and sends no such event.
  if (output->cancelled) return fail("the verification was cancelled");
  reporter->send(CommandFinishedEvent{output->success});
  return VerificationReport{std::move(output->stdout_text), std::move(output->stderr_text),
                            output->success};
}

}  // namespace vy
