#pragma once
// Writes of one file run one at a time, in the order they were asked, wherever they run: the
// thread that orders the asks (the UI thread) takes a turn, and the job that writes waits for it.
// A turn ends when its last copy goes, so a job dropped before it ran never holds up later ones.
//
//   WriteTurns::Turn turn = turns.take(path);          // when the save is asked
//   runtime.spawn("save", [turn](std::stop_token) {
//     turn.wait();                                     // every earlier save of `path` has ended
//     ...write...
//   });

#include <cstdint>
#include <memory>
#include <string>

namespace vy {

class WriteTurns {
 public:
  class Turn {
   public:
    // No turn: wait() returns at once.
    Turn() = default;
    // Blocks until every turn of the same key taken before this one has ended.
    void wait() const;

   private:
    friend class WriteTurns;
    struct Held;
    std::shared_ptr<const Held> held_;
  };

  WriteTurns();
  ~WriteTurns();
  WriteTurns(const WriteTurns&) = delete;
  WriteTurns& operator=(const WriteTurns&) = delete;

  // The next turn for `key` (a file's path).
  Turn take(std::string key);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;  // kept by every turn too, so a turn may outlive this
};

}  // namespace vy
