#pragma once
// A credential store for tests: secrets in memory, durable or not as the test says, failures on
// request, and calls that can be held (as a Secret Service prompt holds them) until the test
// releases them or the queue cancels them. It records every call in order and how many ran at once.

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/state/credential_store.h"

namespace vy::app::testing {

class FakeKeyring final : public CredentialStore {
 public:
  explicit FakeKeyring(bool durable = true) : durable_(durable) {}

  Result<std::optional<std::string>> read_secret(std::string_view account) override {
    Running running(*this, "read " + std::string(account));
    if (!running.proceed()) return fail("fake keyring: cancelled");
    std::lock_guard lock(mutex_);
    if (fail_reads) return fail("fake keyring: no access");
    auto found = secrets.find(std::string(account));
    if (found == secrets.end()) return std::optional<std::string>();
    return std::optional<std::string>(found->second);
  }

  Status write_secret(std::string_view account, std::string_view secret) override {
    Running running(*this, "write " + std::string(account));
    if (!running.proceed()) return fail("fake keyring: cancelled");
    std::lock_guard lock(mutex_);
    if (fail_writes) return fail("fake keyring: write refused");
    secrets[std::string(account)] = std::string(secret);
    return ok();
  }

  Status delete_secret(std::string_view account) override {
    Running running(*this, "delete " + std::string(account));
    if (!running.proceed()) return fail("fake keyring: cancelled");
    std::lock_guard lock(mutex_);
    secrets.erase(std::string(account));
    return ok();
  }

  bool durable() const override { return durable_; }

  void cancel_running_call() override {
    std::lock_guard lock(mutex_);
    ++cancel_requests_;
    if (honour_cancel && running_ > 0) cancelled_ = true;
    changed_.notify_all();
  }

  // Calls from now on wait until release() (or, when honour_cancel, a cancel).
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // Blocks until a call is waiting in the store.
  void wait_for_held_call() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ > 0; });
  }

  std::optional<std::string> secret(const std::string& account) {
    std::lock_guard lock(mutex_);
    auto found = secrets.find(account);
    if (found == secrets.end()) return std::nullopt;
    return found->second;
  }
  void put(const std::string& account, const std::string& value) {
    std::lock_guard lock(mutex_);
    secrets[account] = value;
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  int most_running_at_once() {
    std::lock_guard lock(mutex_);
    return most_running_;
  }
  int cancel_requests() {
    std::lock_guard lock(mutex_);
    return cancel_requests_;
  }

  // Set before the calls start.
  bool fail_reads = false;
  bool fail_writes = false;
  bool honour_cancel = true;

 private:
  class Running {
   public:
    Running(FakeKeyring& keyring, std::string call) : keyring_(keyring) {
      std::lock_guard lock(keyring_.mutex_);
      keyring_.calls_.push_back(std::move(call));
      keyring_.most_running_ = std::max(keyring_.most_running_, ++keyring_.running_);
    }
    ~Running() {
      std::lock_guard lock(keyring_.mutex_);
      --keyring_.running_;
    }
    // Waits while calls are held; false when the call was cancelled meanwhile.
    bool proceed() {
      std::unique_lock lock(keyring_.mutex_);
      keyring_.cancelled_ = false;
      ++keyring_.waiting_;
      keyring_.changed_.notify_all();
      keyring_.changed_.wait(lock, [&] { return !keyring_.held_ || keyring_.cancelled_; });
      --keyring_.waiting_;
      return !std::exchange(keyring_.cancelled_, false);
    }

   private:
    FakeKeyring& keyring_;
  };

  const bool durable_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::string> secrets;
  std::vector<std::string> calls_;
  bool held_ = false;
  bool cancelled_ = false;
  int waiting_ = 0;
  int running_ = 0;
  int most_running_ = 0;
  int cancel_requests_ = 0;
};

}  // namespace vy::app::testing
