#pragma once
// How much source text the parse jobs of one build parse at once. A parse holds its whole tree,
// up to thirty-odd times its text, until the file's facts are taken, so a few large bundles parsed
// side by side would set the build's peak memory; the gate lets a file in while the text in
// flight stays within its budget, and always when nothing else is in flight. Small files pass
// beside a large one, so one large file does not idle the other jobs.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace vy {

class ParseGate {
 public:
  explicit ParseGate(size_t budget_bytes) : budget_(budget_bytes) {}
  ParseGate(const ParseGate&) = delete;
  ParseGate& operator=(const ParseGate&) = delete;

  // Holds `bytes` of the budget while it lives.
  class Pass {
   public:
    Pass(ParseGate& gate, size_t bytes);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

   private:
    ParseGate& gate_;
    size_t bytes_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const size_t budget_;
  size_t in_flight_ = 0;
};

}  // namespace vy
