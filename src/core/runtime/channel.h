#pragma once
// An unbounded multi-producer, single-consumer channel. send never blocks; it reports false once
// the receiver is gone. The receiver sees "disconnected" only after every sender is dropped and the
// queue is drained, so nothing sent is lost.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace vy {

enum class TryRecvStatus { Value, Empty, Disconnected };

// The outcome of a non-blocking receive: a value, nothing yet, or nothing ever again.
template <class T>
struct TryRecv {
  TryRecvStatus status = TryRecvStatus::Empty;
  std::optional<T> value;

  bool has_value() const { return status == TryRecvStatus::Value; }
  bool is_empty() const { return status == TryRecvStatus::Empty; }
  bool is_disconnected() const { return status == TryRecvStatus::Disconnected; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return *value; }
  const T& operator*() const { return *value; }
  T* operator->() { return &*value; }
  const T* operator->() const { return &*value; }

  static TryRecv of(T v) { return TryRecv{TryRecvStatus::Value, std::move(v)}; }
  static TryRecv empty() { return TryRecv{TryRecvStatus::Empty, std::nullopt}; }
  static TryRecv disconnected() { return TryRecv{TryRecvStatus::Disconnected, std::nullopt}; }
};

namespace detail {

template <class T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable_any ready;
  std::deque<T> queue;
  size_t senders = 0;
  bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class Sender {
 public:
  Sender() = default;  // a detached sender: every send fails
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(const Sender& other) : Sender(other.state_) {}
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(const Sender& other) {
    if (this != &other) {
      Sender copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Sender() { release(); }

  // Queues the value; false (value dropped) when the receiver is gone.
  bool send(T value) const {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return false;
      state_->queue.push_back(std::move(value));
    }
    state_->ready.notify_one();
    return true;
  }

  // Whether the receiver has been dropped (a later send would fail).
  bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

 private:
  void release() noexcept {
    if (!state_) return;
    bool last = false;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->ready.notify_all();
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;  // a detached receiver: always disconnected
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& other) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Receiver() { close(); }

  TryRecv<T> try_recv() {
    if (!state_) return TryRecv<T>::disconnected();
    std::lock_guard lock(state_->mutex);
    return take_locked();
  }

  // Blocks for the next value; nullopt when disconnected (and drained) or when stop is requested.
  std::optional<T> recv(std::stop_token stop) {
    if (!state_) return std::nullopt;
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, stop, [&] { return !state_->queue.empty() || state_->senders == 0; });
    TryRecv<T> got = take_locked();
    return std::move(got.value);
  }

  // Like recv, but gives up after the timeout (status Empty).
  TryRecv<T> recv_for(std::chrono::milliseconds timeout, std::stop_token stop) {
    if (!state_) return TryRecv<T>::disconnected();
    std::unique_lock lock(state_->mutex);
    state_->ready.wait_for(lock, stop, timeout,
                           [&] { return !state_->queue.empty() || state_->senders == 0; });
    return take_locked();
  }

  // Drops the receiving end early: later sends fail and queued values are discarded.
  void close() noexcept {
    if (!state_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->queue);
    }
    state_.reset();
  }

 private:
  TryRecv<T> take_locked() {
    if (!state_->queue.empty()) {
      T value = std::move(state_->queue.front());
      state_->queue.pop_front();
      return TryRecv<T>::of(std::move(value));
    }
    return state_->senders == 0 ? TryRecv<T>::disconnected() : TryRecv<T>::empty();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  Sender<T> sender(state);
  Receiver<T> receiver(std::move(state));
  return {std::move(sender), std::move(receiver)};
}

}  // namespace vy
