#pragma once
// How much source text the parse jobs of one build parse at once. A parse holds its whole tree,
// up to thirty-odd times its text, until the file's facts are taken, so a few large bundles parsed
// side by side would set the build's peak memory; the gate lets a file in while the text in
// flight stays within its budget, and always when nothing else is in flight. Small files pass
// beside a large one, so one large file does not idle the other jobs; a job that finds no room for
// a file may try another instead of waiting (the try form of a pass).

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>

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
    // Holds them only when the gate lets them in at once; false when it did not.
    Pass(ParseGate& gate, size_t bytes, std::try_to_lock_t);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    explicit operator bool() const { return held_; }

   private:
    ParseGate& gate_;
    size_t bytes_;
    bool held_ = true;
  };

  // Whether a pass of `bytes` would be let in now.
  bool has_room_for(size_t bytes);

 private:
  bool fits(size_t bytes) const { return in_flight_ == 0 || in_flight_ + bytes <= budget_; }

  std::mutex mutex_;
  std::condition_variable changed_;
  const size_t budget_;
  size_t in_flight_ = 0;
};

}  // namespace vy
