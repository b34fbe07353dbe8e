/*
 * Hands out increasing numbers and keeps, per key, the set of numbers still open; a turn may
 * proceed once its number is the smallest in its key's set. Copies of a turn share one Held, whose
 * destructor takes the number out and wakes the waiters.
 */
#include "core/runtime/write_turns.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace vy {

struct WriteTurns::Shared {
  std::mutex mutex;
  std::condition_variable ended;
  std::uint64_t next = 0;
  // The turns taken and not yet ended, per key; a key without one is removed.
  std::map<std::string, std::set<std::uint64_t>, std::less<>> open;
};

struct WriteTurns::Turn::Held {
  std::shared_ptr<WriteTurns::Shared> shared;
  std::string key;
  std::uint64_t number = 0;

  Held(std::shared_ptr<WriteTurns::Shared> s, std::string k, std::uint64_t n)
      : shared(std::move(s)), key(std::move(k)), number(n) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    {
      const std::lock_guard lock(shared->mutex);
      auto found = shared->open.find(key);
      found->second.erase(number);
      if (found->second.empty()) shared->open.erase(found);
    }
    // Waiters of all keys share this condition variable, so each must wake and recheck its own
    // key.
    shared->ended.notify_all();
  }
};

WriteTurns::WriteTurns() : shared_(std::make_shared<Shared>()) {}

WriteTurns::~WriteTurns() = default;

WriteTurns::Turn WriteTurns::take(std::string key) {
  std::uint64_t number = 0;
  {
    const std::lock_guard lock(shared_->mutex);
    // Numbering and inserting under one lock makes number order the order of taking: with 3 and 5
    // open for a key, 5 waits until 3 is erased.
    number = shared_->next++;
    shared_->open[key].insert(number);
  }
  Turn turn;
  turn.held_ = std::make_shared<const Turn::Held>(shared_, std::move(key), number);
  return turn;
}

void WriteTurns::Turn::wait() const {
  if (!held_) return;
  Shared& shared = *held_->shared;
  std::unique_lock lock(shared.mutex);
  // The lookup finds the key because held_ keeps this number in its set.
  shared.ended.wait(lock,
                    [&] { return *shared.open.find(held_->key)->second.begin() == held_->number; });
}

}  // namespace vy
