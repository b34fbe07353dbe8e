/*
 * Passes one value between two move-only ends that share a state through a shared_ptr. The sender
 * stores the value and then lets go of its end, which wakes the receiver; the receiver polls,
 * waits, or waits with a timeout. The flags and the value are touched only under the state's
 * mutex. A sent value outlives its sender, so the receiver looks for a value before it concludes
 * that the sender is gone.
 */
#pragma once
// A channel for exactly one value, typically a reply. Dropping the sender without sending
// disconnects the receiver; dropping the receiver makes send fail.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "core/runtime/channel.h"

namespace vy {

namespace detail {

template <class T>
struct OneShotState {
  std::mutex mutex;
  // The waits that take a stop_token exist only on condition_variable_any.
  std::condition_variable_any ready;
  std::optional<T> value;
  // False means that no further value will come, not that none is waiting to be taken.
  bool sender_alive = true;
  bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class OneShotSender {
 public:
  OneShotSender() = default;
  explicit OneShotSender(std::shared_ptr<detail::OneShotState<T>> state)
      : state_(std::move(state)) {}
  OneShotSender(const OneShotSender&) = delete;
  OneShotSender& operator=(const OneShotSender&) = delete;
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&& other) noexcept {
    if (this != &other) {
      // Releasing first lets the old channel's receiver wake as disconnected; merely replacing the
      // pointer would leave it waiting.
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~OneShotSender() { release(); }

  // Delivers the value and uses up the sender; false when the receiver is gone or it was used
  // already.
  bool send(T value) {
    if (!state_) return false;
    bool delivered = false;
    {
      std::lock_guard lock(state_->mutex);
      // Checked under the lock that also covers the store, so the receiver cannot leave in
      // between.
      if (state_->receiver_alive) {
        state_->value.emplace(std::move(value));
        delivered = true;
      }
    }
    // Called outside the block because it takes the same non-recursive mutex. It also wakes the
    // receiver for the value just stored, and leaves state_ null so that a second send fails.
    release();
    return delivered;
  }

  // Also true once this sender has sent, since send gives up the state.
  bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

 private:
  void release() noexcept {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->sender_alive = false;
    }
    state_->ready.notify_all();
    state_.reset();
  }

  std::shared_ptr<detail::OneShotState<T>> state_;
};

template <class T>
class OneShotReceiver {
 public:
  OneShotReceiver() = default;
  explicit OneShotReceiver(std::shared_ptr<detail::OneShotState<T>> state)
      : state_(std::move(state)) {}
  OneShotReceiver(const OneShotReceiver&) = delete;
  OneShotReceiver& operator=(const OneShotReceiver&) = delete;
  OneShotReceiver(OneShotReceiver&&) noexcept = default;
  OneShotReceiver& operator=(OneShotReceiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~OneShotReceiver() { release(); }

  TryRecv<T> try_recv() {
    if (!state_) return TryRecv<T>::disconnected();
    std::lock_guard lock(state_->mutex);
    return take_locked();
  }

  // Blocks for the value; nullopt when the sender was dropped without sending or on stop.
  std::optional<T> recv(std::stop_token stop) {
    if (!state_) return std::nullopt;
    std::unique_lock lock(state_->mutex);
    // The outcome of the wait is not examined: take_locked decides, so a value already there is
    // returned even if stop was requested.
    state_->ready.wait(lock, stop,
                       [&] { return state_->value.has_value() || !state_->sender_alive; });
    return std::move(take_locked().value);
  }

  // Empty means that the timeout passed or stop was requested while the sender was still there;
  // Disconnected means that no value can come.
  TryRecv<T> recv_for(std::chrono::milliseconds timeout, std::stop_token stop) {
    if (!state_) return TryRecv<T>::disconnected();
    std::unique_lock lock(state_->mutex);
    state_->ready.wait_for(lock, stop, timeout,
                           [&] { return state_->value.has_value() || !state_->sender_alive; });
    return take_locked();
  }

 private:
  // The caller must hold the mutex. After send(7) and its release, the first call returns 7
  // although sender_alive is false, and the next reports Disconnected.
  TryRecv<T> take_locked() {
    if (state_->value) {
      TryRecv<T> got = TryRecv<T>::of(std::move(*state_->value));
      // Moving out of the optional leaves it engaged, so it must be cleared or the emptied value
      // would be handed out again.
      state_->value.reset();
      // Needed when the receiver gets in between the store in send and its release: the flag is
      // still true then, and a later poll would report Empty.
      state_->sender_alive = false;  // the one value is used up
      return got;
    }
    return state_->sender_alive ? TryRecv<T>::empty() : TryRecv<T>::disconnected();
  }

  void release() noexcept {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      // Destroys an untaken value now instead of when the sender's end goes too.
      state_->value.reset();
    }
    state_.reset();
  }

  std::shared_ptr<detail::OneShotState<T>> state_;
};

// Both ends of a one-value channel: `auto [tx, rx] = vy::oneshot<int>();`
template <class T>
struct OneShot {
  OneShotSender<T> sender;
  OneShotReceiver<T> receiver;

  OneShot() {
    auto state = std::make_shared<detail::OneShotState<T>>();
    // Copies the pointer, and must come before the next line moves it away.
    sender = OneShotSender<T>(state);
    receiver = OneShotReceiver<T>(std::move(state));
  }
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> oneshot() {
  OneShot<T> pair;
  return {std::move(pair.sender), std::move(pair.receiver)};
}

}  // namespace vy
