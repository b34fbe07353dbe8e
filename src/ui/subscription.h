// RAII handle for a registration (event subscription, timer): dropping it ends the registration.
#pragma once

#include <functional>
#include <memory>
#include <utility>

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

}  // namespace vy::ui
