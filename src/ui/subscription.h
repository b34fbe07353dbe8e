// RAII handle for a registration (event subscription, timer): dropping it ends the registration.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vy::ui {

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::shared_ptr<bool> alive) : alive_(std::move(alive)) {}
  Subscription(Subscription&&) noexcept = default;
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      reset();
      alive_ = std::move(o.alive_);
    }
    return *this;
  }
  ~Subscription() { reset(); }
  // Keeps the registration for the rest of the app's life.
  void detach() { alive_.reset(); }
  void reset() {
    if (alive_) *alive_ = false;
    alive_.reset();
  }
  bool active() const { return alive_ && *alive_; }

 private:
  std::shared_ptr<bool> alive_;
};

// Callbacks registered for as long as their Subscription is held.
template <class Signature>
class Registrations {
 public:
  Subscription add(std::function<Signature> callback) {
    auto alive = std::make_shared<bool>(true);
    entries_.push_back({std::move(callback), alive});
    return Subscription(alive);
  }
  // Calls `visit` with each callback still registered, in the order they came. A callback may add
  // or drop registrations meanwhile: it runs over a copy, and one dropped before its turn is left
  // out.
  template <class Visit>
  void each(Visit&& visit) {
    std::erase_if(entries_, [](const Entry& e) { return !*e.alive; });
    const std::vector<Entry> entries = entries_;
    for (const Entry& e : entries) {
      if (*e.alive) visit(e.callback);
    }
  }

 private:
  struct Entry {
    std::function<Signature> callback;
    std::shared_ptr<bool> alive;
  };
  std::vector<Entry> entries_;
};

}  // namespace vy::ui
