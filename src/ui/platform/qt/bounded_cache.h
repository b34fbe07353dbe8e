// A least-recently-used cache by byte-string key with a fixed budget of entries and bytes, for
// what the text system keeps between frames (shaped lines, wraps, word widths). A hit moves the
// entry to the front in constant time, so a steady frame costs one hash look-up per text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vy::ui::qt {

struct CacheBudget {
  std::size_t entries = 0;
  std::size_t bytes = 0;
};

template <class V>
class BoundedCache {
 public:
  explicit BoundedCache(CacheBudget budget) : budget_(budget) {}

  // The entry under `key`, now the most recently used; null when absent. The pointer lives until
  // the next insert.
  V* find(std::string_view key) {
    const std::size_t at = slot_of(key, hash_of(key));
    if (!slots_[at].hash) return nullptr;
    Iter node = slots_[at].node;
    order_.splice(order_.begin(), order_, node);
    return &node->value;
  }

  // Stores `value` (its size estimated as `bytes`, the key included) as the most recently used,
  // then drops the least recently used entries until the budget holds again. The newest entry
  // stays even when it alone is over the byte budget: the caller is using it.
  void insert(std::string key, V value, std::size_t bytes) {
    bytes += key.size();
    const std::uint64_t hash = hash_of(key);
    if (std::size_t at = slot_of(key, hash); slots_[at].hash) erase(slots_[at].node);
    if ((order_.size() + 1) * 2 > slots_.size()) grow();
    order_.push_front(Node{std::move(key), std::move(value), bytes, hash});
    slots_[slot_of(order_.front().key, hash)] = {hash, order_.begin()};
    bytes_ += bytes;
    while (order_.size() > 1 && (order_.size() > budget_.entries || bytes_ > budget_.bytes)) {
      erase(std::prev(order_.end()));
    }
  }

  std::size_t size() const { return order_.size(); }
  std::size_t bytes() const { return bytes_; }
  const CacheBudget& budget() const { return budget_; }

 private:
  struct Node {
    std::string key;
    V value;
    std::size_t bytes;
    std::uint64_t hash;
  };
  using Iter = typename std::list<Node>::iterator;
  // The index: open addressing with linear probing over a power-of-two table at most half full,
  // each slot holding its key's hash (0: empty) so that a probe reads keys only on a hash match.
  struct Slot {
    std::uint64_t hash = 0;
    Iter node;
  };

  static std::uint64_t hash_of(std::string_view key) {
    return std::hash<std::string_view>{}(key) | 1;
  }
  std::size_t mask() const { return slots_.size() - 1; }
  // The slot holding `key`, or the empty slot where it would go.
  std::size_t slot_of(std::string_view key, std::uint64_t hash) const {
    std::size_t at = hash & mask();
    while (slots_[at].hash && !(slots_[at].hash == hash && slots_[at].node->key == key))
      at = (at + 1) & mask();
    return at;
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& s : old) {
      if (!s.hash) continue;
      std::size_t at = s.hash & mask();
      while (slots_[at].hash) at = (at + 1) & mask();
      slots_[at] = s;
    }
  }
  // Empties the slot and moves later entries of its cluster back, so no probe meets a gap.
  void erase_slot(std::size_t hole) {
    for (std::size_t next = (hole + 1) & mask(); slots_[next].hash; next = (next + 1) & mask()) {
      const std::size_t home = slots_[next].hash & mask();
      if (((next - home) & mask()) >= ((next - hole) & mask())) {
        slots_[hole] = slots_[next];
        hole = next;
      }
    }
    slots_[hole].hash = 0;
  }

  void erase(Iter node) {
    bytes_ -= node->bytes;
    erase_slot(slot_of(node->key, node->hash));
    order_.erase(node);
  }

  CacheBudget budget_;
  std::list<Node> order_;  // most recently used first
  std::vector<Slot> slots_ = std::vector<Slot>(16);
  std::size_t bytes_ = 0;
};

}  // namespace vy::ui::qt
