// A least-recently-used cache by byte-string key with a fixed budget of entries and bytes, for
// what the text system keeps between frames (shaped lines, wraps, word widths). A hit moves the
// entry to the front in constant time, so a steady frame costs one hash look-up per text.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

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
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->value;
  }

  // Stores `value` (its size estimated as `bytes`, the key included) as the most recently used,
  // then drops the least recently used entries until the budget holds again. The newest entry
  // stays even when it alone is over the byte budget: the caller is using it.
  void insert(std::string key, V value, std::size_t bytes) {
    bytes += key.size();
    if (auto it = index_.find(key); it != index_.end()) erase(it->second);
    order_.push_front(Node{std::move(key), std::move(value), bytes});
    index_.emplace(order_.front().key, order_.begin());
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
  };
  using Iter = typename std::list<Node>::iterator;

  void erase(Iter node) {
    bytes_ -= node->bytes;
    index_.erase(std::string_view(node->key));
    order_.erase(node);
  }

  CacheBudget budget_;
  std::list<Node> order_;  // most recently used first
  // Keys view the nodes' strings, which never move while the node lives.
  std::unordered_map<std::string_view, Iter> index_;
  std::size_t bytes_ = 0;
};

}  // namespace vy::ui::qt
