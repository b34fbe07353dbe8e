#pragma once
// The cycle's progress reports. The core sends CycleEvent values to a sink that the application
// gives it; the sink sits behind one mutex shared with the verification's output forwarding, held
// for one send (or one pair of sends) and never across a wait.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace vy {

enum class CycleStage : std::uint8_t {
  ApplyingEdits = 0,
  RunningChecks = 1,
  RunningTests = 2,
  AnalyzingFailure = 3,
  AutoHealing = 4,
  RollingBack = 5,
  Completed = 6,
};

struct CycleStageEvent {
  CycleStage stage = CycleStage::ApplyingEdits;
  std::uint32_t attempt = 0;
  std::uint32_t max_attempts = 0;
  friend bool operator==(const CycleStageEvent&, const CycleStageEvent&) = default;
};
struct CommandStartedEvent {
  std::string program;
  std::vector<std::string> args;
  friend bool operator==(const CommandStartedEvent&, const CommandStartedEvent&) = default;
};
struct OutputLineEvent {
  std::string text;
  bool is_error = false;
  friend bool operator==(const OutputLineEvent&, const OutputLineEvent&) = default;
};
struct CommandFinishedEvent {
  bool success = false;
  friend bool operator==(const CommandFinishedEvent&, const CommandFinishedEvent&) = default;
};

using CycleEvent =
    std::variant<CycleStageEvent, CommandStartedEvent, OutputLineEvent, CommandFinishedEvent>;

class CycleEventSink {
 public:
  virtual ~CycleEventSink() = default;
  // Never waits and never fails towards the caller.
  virtual void send_cycle_event(CycleEvent event) const = 0;
};

// The sink behind its mutex; the cycle and each command's output callback hold one handle each.
class SharedCycleReporter {
 public:
  explicit SharedCycleReporter(std::unique_ptr<CycleEventSink> sink) : sink_(std::move(sink)) {}

  void send(CycleEvent event) const {
    std::lock_guard lock(mutex_);
    sink_->send_cycle_event(std::move(event));
  }
  // Both under one hold, so nothing comes between them.
  void send_pair(CycleEvent first, CycleEvent second) const {
    std::lock_guard lock(mutex_);
    sink_->send_cycle_event(std::move(first));
    sink_->send_cycle_event(std::move(second));
  }

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<CycleEventSink> sink_;
};

}  // namespace vy
