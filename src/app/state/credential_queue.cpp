#include "app/state/credential_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "core/runtime/runtime.h"

namespace vy::app {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A cancelled libsecret call may need a moment to notice (or may have started just after the
// first request): the request is repeated this often until the call returns.
constexpr std::chrono::milliseconds kCancelRepeat{250};

enum class CallKind { Read, Write, Remove };

using Outcome = std::variant<Result<std::optional<std::string>>, Status>;

struct Call {
  CallKind kind = CallKind::Read;
  std::string account;
  std::string secret;
  CredentialQueue::ReadDone read_done;
  CredentialQueue::WriteDone write_done;
  SteadyClock::time_point deadline;
  bool answered = false;  // guarded by the queue's mutex
};

Outcome perform(CredentialStore& store, const Call& call) {
  switch (call.kind) {
    case CallKind::Read:
      return store.read_secret(call.account);
    case CallKind::Write:
      return store.write_secret(call.account, call.secret);
    case CallKind::Remove:
      return store.delete_secret(call.account);
  }
  return Status(fail("credential store: unknown call"));
}

Outcome failure(const Call& call, std::string message) {
  if (call.kind == CallKind::Read) return Result<std::optional<std::string>>(fail(message));
  return Status(fail(std::move(message)));
}

}  // namespace

struct CredentialQueue::Shared : std::enable_shared_from_this<CredentialQueue::Shared> {
  std::shared_ptr<CredentialStore> store;
  std::chrono::milliseconds limit{};
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::deque<std::shared_ptr<Call>> queued;
  std::shared_ptr<Call> running;
  int answering = 0;
  bool closed = false;
  bool threads_started = false;

  // Every call answered. A call answered by its time limit may still be running in the store.
  bool idle_locked() const {
    if (answering != 0 || (running && !running->answered)) return false;
    for (const auto& call : queued) {
      if (!call->answered) return false;
    }
    return true;
  }

  // The call's one answer, claimed under the lock and delivered outside it.
  struct Claim {
    CredentialQueue::ReadDone read_done;
    CredentialQueue::WriteDone write_done;
  };

  Claim claim(Call& call) {
    call.answered = true;
    ++answering;
    return Claim{std::move(call.read_done), std::move(call.write_done)};
  }

  // Called with the lock held; releases it around the callback, which may queue further calls.
  void deliver(std::unique_lock<std::mutex>& lock, Claim claimed, Outcome outcome) {
    lock.unlock();
    if (auto* read = std::get_if<Result<std::optional<std::string>>>(&outcome)) {
      if (claimed.read_done) claimed.read_done(std::move(*read));
    } else if (claimed.write_done) {
      claimed.write_done(std::move(std::get<Status>(outcome)));
    }
    // The callbacks (and what they hold) go before the queue counts as idle.
    claimed = Claim{};
    lock.lock();
    --answering;
    changed.notify_all();
  }

  void answer(std::unique_lock<std::mutex>& lock, Call& call, Outcome outcome) {
    deliver(lock, claim(call), std::move(outcome));
  }

  std::string time_out_text() const {
    return fmt::format("credential store: no answer within {} ms", limit.count());
  }

  void run_calls() {
    set_current_thread_name("vy-credentials");
    std::unique_lock lock(mutex);
    while (true) {
      changed.wait(lock, [&] { return closed || !queued.empty(); });
      if (queued.empty()) return;
      std::shared_ptr<Call> call = std::move(queued.front());
      queued.pop_front();
      if (call->answered) continue;  // its time ran out while it waited
      running = call;
      changed.notify_all();
      lock.unlock();
      Outcome outcome = perform(*store, *call);
      lock.lock();
      running.reset();
      if (!call->answered) {
        answer(lock, *call, std::move(outcome));
      } else {
        changed.notify_all();
      }
    }
  }

  // Answers calls whose time ran out, queued or running, and keeps asking the store to abandon a
  // running call that was answered that way.
  void watch_time_limits() {
    set_current_thread_name("vy-credentials");
    std::unique_lock lock(mutex);
    std::shared_ptr<Call> abandoned;
    SteadyClock::time_point next_cancel = SteadyClock::time_point::max();
    while (!closed) {
      const auto now = SteadyClock::now();
      std::shared_ptr<Call> expired;
      if (running && !running->answered && running->deadline <= now) expired = running;
      for (const auto& call : queued) {
        if (!expired && !call->answered && call->deadline <= now) expired = call;
      }
      if (expired) {
        Claim claimed = claim(*expired);
        Outcome outcome = failure(*expired, time_out_text());
        if (expired == running) {
          // The store is asked to give up before the caller hears of the time-out.
          abandoned = expired;
          lock.unlock();
          store->cancel_running_call();
          lock.lock();
          next_cancel = SteadyClock::now() + kCancelRepeat;
        }
        deliver(lock, std::move(claimed), std::move(outcome));
        continue;
      }
      if (abandoned && abandoned != running) {
        abandoned.reset();
        next_cancel = SteadyClock::time_point::max();
      }
      if (abandoned && next_cancel <= now) {
        lock.unlock();
        store->cancel_running_call();
        lock.lock();
        next_cancel = SteadyClock::now() + kCancelRepeat;
        continue;
      }
      SteadyClock::time_point wake = next_cancel;
      if (running && !running->answered) wake = std::min(wake, running->deadline);
      for (const auto& call : queued) {
        if (!call->answered) wake = std::min(wake, call->deadline);
      }
      if (wake == SteadyClock::time_point::max()) {
        changed.wait(lock);
      } else {
        changed.wait_until(lock, wake);
      }
    }
  }

  void submit(std::shared_ptr<Call> call) {
    call->deadline = SteadyClock::now() + limit;
    std::unique_lock lock(mutex);
    if (closed) {
      answer(lock, *call, failure(*call, "credential store: the queue is closed"));
      return;
    }
    queued.push_back(std::move(call));
    if (!threads_started) start_threads_locked();
    changed.notify_all();
  }

  // Both threads own the shared part: a call stuck in D-Bus may outlive the queue, and an answer
  // may drop the last reference to the queue's owner on one of these threads. Started with the
  // first call: a queue not called yet (the program's, until its window is painted) costs none.
  void start_threads_locked() {
    threads_started = true;
    std::thread([self = shared_from_this()] { self->run_calls(); }).detach();
    std::thread([self = shared_from_this()] { self->watch_time_limits(); }).detach();
  }
};

CredentialQueue::CredentialQueue(std::shared_ptr<CredentialStore> store,
                                 std::chrono::milliseconds time_limit)
    : shared_(std::make_shared<Shared>()) {
  shared_->store = store ? std::move(store) : std::make_shared<MemoryCredentialStore>();
  shared_->limit = time_limit;
}

CredentialQueue::~CredentialQueue() {
  std::unique_lock lock(shared_->mutex);
  shared_->closed = true;
  while (!shared_->queued.empty()) {
    std::shared_ptr<Call> call = std::move(shared_->queued.front());
    shared_->queued.pop_front();
    if (!call->answered) {
      shared_->answer(lock, *call, failure(*call, "credential store: the queue is closed"));
    }
  }
  const bool running = shared_->running != nullptr;
  shared_->changed.notify_all();
  lock.unlock();
  if (running) shared_->store->cancel_running_call();
}

void CredentialQueue::read(std::string account, ReadDone done) {
  auto call = std::make_shared<Call>();
  call->kind = CallKind::Read;
  call->account = std::move(account);
  call->read_done = std::move(done);
  shared_->submit(std::move(call));
}

void CredentialQueue::write(std::string account, std::string secret, WriteDone done) {
  auto call = std::make_shared<Call>();
  call->kind = CallKind::Write;
  call->account = std::move(account);
  call->secret = std::move(secret);
  call->write_done = std::move(done);
  shared_->submit(std::move(call));
}

void CredentialQueue::remove(std::string account, WriteDone done) {
  auto call = std::make_shared<Call>();
  call->kind = CallKind::Remove;
  call->account = std::move(account);
  call->write_done = std::move(done);
  shared_->submit(std::move(call));
}

bool CredentialQueue::durable() const {
  return shared_->store->durable();
}

std::chrono::milliseconds CredentialQueue::time_limit() const {
  return shared_->limit;
}

bool CredentialQueue::idle() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->idle_locked();
}

void CredentialQueue::wait_until_idle() const {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [&] { return shared_->idle_locked(); });
}

}  // namespace vy::app
