/*
 * Gives access to a stored value through move-only guards whose destructors release the lock.
 * RwLock keeps counters under an internal mutex that is held only briefly, not while a guard
 * lives; a dying guard calls back to update the counters and wake whoever may go next. Mutex
 * instead keeps its std::mutex locked inside the guard for the guard's whole life. Guards point
 * into their lock, so the lock must outlive them.
 */
#pragma once
// A value behind a lock, reachable only through a guard. RwLock is writer-preferring: once a writer
// waits, new readers wait behind it, so a stream of readers cannot starve writers. Neither lock is
// recursive: a thread taking read() again while a writer waits would deadlock.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace vy {

template <class T>
class RwLock;

template <class T>
class ReadGuard {
 public:
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;
  // Nulling the source makes sure the hold is released once; a moved-from guard must not be
  // dereferenced.
  ReadGuard(ReadGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
  ReadGuard& operator=(ReadGuard&&) = delete;
  ~ReadGuard() {
    if (lock_) lock_->unlock_read();
  }

  const T& operator*() const { return lock_->value_; }
  const T* operator->() const { return &lock_->value_; }

 private:
  friend class RwLock<T>;
  explicit ReadGuard(const RwLock<T>* lock) : lock_(lock) {}
  const RwLock<T>* lock_;
};

template <class T>
class WriteGuard {
 public:
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;
  WriteGuard(WriteGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
  WriteGuard& operator=(WriteGuard&&) = delete;
  ~WriteGuard() {
    if (lock_) lock_->unlock_write();
  }

  T& operator*() const { return lock_->value_; }
  T* operator->() const { return &lock_->value_; }

 private:
  friend class RwLock<T>;
  explicit WriteGuard(RwLock<T>* lock) : lock_(lock) {}
  RwLock<T>* lock_;
};

template <class T>
class RwLock {
 public:
  RwLock() = default;
  explicit RwLock(T value) : value_(std::move(value)) {}
  // Builds T directly from the arguments, so a T that cannot be moved works too.
  template <class... Args>
  explicit RwLock(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  ReadGuard<T> read() const {
    std::unique_lock lock(mutex_);
    readers_cv_.wait(lock, [&] { return !writer_active_ && writers_waiting_ == 0; });
    ++readers_;
    return ReadGuard<T>(this);
  }

  std::optional<ReadGuard<T>> try_read() const {
    std::lock_guard lock(mutex_);
    // Refuses even when a writer is merely waiting, so polling readers cannot overtake it either.
    if (writer_active_ || writers_waiting_ != 0) return std::nullopt;
    ++readers_;
    return ReadGuard<T>(this);
  }

  // Writing needs a non-const lock: a const reference to a lock only ever reads.
  WriteGuard<T> write() {
    std::unique_lock lock(mutex_);
    // Counted before the wait, because this is what holds new readers back while the present ones
    // drain.
    ++writers_waiting_;
    writers_cv_.wait(lock, [&] { return !writer_active_ && readers_ == 0; });
    --writers_waiting_;
    writer_active_ = true;
    // Counts guards, not changes: a writer that alters nothing still raises it.
    ++writes_;
    return WriteGuard<T>(this);
  }

  std::optional<WriteGuard<T>> try_write() {
    std::lock_guard lock(mutex_);
    // Waiting writers are not checked, so this may get in ahead of one blocked in write(), which
    // then goes on waiting.
    if (writer_active_ || readers_ != 0) return std::nullopt;
    writer_active_ = true;
    ++writes_;
    return WriteGuard<T>(this);
  }

  // Write guards handed out so far: what a reader derived from the value holds while this stays
  // the same.
  std::uint64_t write_count() const {
    // Callable while holding a guard, since mutex_ is free then. Under a ReadGuard the count
    // cannot move; without one it may already include a write still in progress.
    std::lock_guard lock(mutex_);
    return writes_;
  }

  // Number of writers blocked in write(), for tests and diagnostics.
  size_t waiting_writers() const {
    std::lock_guard lock(mutex_);
    return writers_waiting_;
  }

 private:
  friend class ReadGuard<T>;
  friend class WriteGuard<T>;

  void unlock_read() const {
    bool wake_writer = false;
    {
      std::lock_guard lock(mutex_);
      // With two readers and a writer waiting, the first release leaves readers_ at 1 and wakes
      // nobody; the second reaches 0 and wakes the writer. Blocked readers need no wake here, as
      // they are waiting for that writer.
      wake_writer = --readers_ == 0 && writers_waiting_ != 0;
    }
    if (wake_writer) writers_cv_.notify_one();
  }

  void unlock_write() const {
    bool writers = false;
    {
      std::lock_guard lock(mutex_);
      writer_active_ = false;
      writers = writers_waiting_ != 0;
    }
    // One writer is woken because only one can enter. Readers would still be held back by the
    // waiting count, so they are woken, all together, only when no writer is queued.
    if (writers) {
      writers_cv_.notify_one();
    } else {
      readers_cv_.notify_all();
    }
  }

  mutable std::mutex mutex_;
  // With a single condition variable, notify_one could land on a reader that must keep waiting,
  // and the writer would sleep on.
  mutable std::condition_variable readers_cv_;
  mutable std::condition_variable writers_cv_;
  mutable size_t readers_ = 0;
  mutable size_t writers_waiting_ = 0;
  mutable bool writer_active_ = false;
  std::uint64_t writes_ = 0;
  T value_{};
};

template <class T>
class Mutex;

template <class T>
class MutexGuard {
 public:
  MutexGuard(const MutexGuard&) = delete;
  MutexGuard& operator=(const MutexGuard&) = delete;
  // The source loses its lock but keeps a copy of the pointer, so it must not be used afterwards.
  MutexGuard(MutexGuard&&) noexcept = default;
  MutexGuard& operator=(MutexGuard&&) = delete;

  T& operator*() const { return *value_; }
  T* operator->() const { return value_; }

 private:
  friend class Mutex<T>;
  MutexGuard(std::unique_lock<std::mutex> lock, T* value) : lock_(std::move(lock)), value_(value) {}
  std::unique_lock<std::mutex> lock_;
  T* value_;
};

template <class T>
class Mutex {
 public:
  Mutex() = default;
  explicit Mutex(T value) : value_(std::move(value)) {}
  template <class... Args>
  explicit Mutex(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Unlike RwLock::write, this is const yet gives a mutable T, so a const Mutex does not protect
  // its value from change.
  MutexGuard<T> lock() const { return MutexGuard<T>(std::unique_lock(mutex_), &value_); }

  std::optional<MutexGuard<T>> try_lock() const {
    // std::mutex may fail a try-lock spuriously, so nullopt does not prove that another thread
    // holds it.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return MutexGuard<T>(std::move(lock), &value_);
  }

 private:
  mutable std::mutex mutex_;
  mutable T value_{};
};

}  // namespace vy
