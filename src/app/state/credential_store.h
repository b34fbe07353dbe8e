#pragma once
// Secrets (the account token and the provider API key) live in the system credential store, never
// in app-kv.json. Entries are named by an account name under the service dev.ostrel.ide.
//
// Every call may talk to the Secret Service over D-Bus and wait for it (a prompt, a service that
// never answers): the program makes them only through the CredentialQueue (credential_queue.h),
// never on the UI thread or on the way to the first frame.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/result.h"

namespace vy::app {

inline constexpr std::string_view kCredentialService = "dev.ostrel.ide";
inline constexpr std::string_view kAccountTokenCredential = "auth.token";
inline constexpr std::string_view kProviderApiKeyCredential = "provider.api_key";

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The secret of the entry, nullopt when there is no entry; an error when the store cannot be
  // asked (no access, no service).
  virtual Result<std::optional<std::string>> read_secret(std::string_view account) = 0;
  // Creates or replaces the entry.
  virtual Status write_secret(std::string_view account, std::string_view secret) = 0;
  // Deletes the entry; a missing entry is no error.
  virtual Status delete_secret(std::string_view account) = 0;

  // Whether the secrets it holds outlive this process. A secret kept anywhere else (app-kv.json)
  // may only be dropped there once a durable store has taken it.
  virtual bool durable() const = 0;

  // Asks the call running on another thread, if any, to give up soon (its time limit has passed).
  // Callable from any thread at any time; calls that start later are not affected.
  virtual void cancel_running_call() {}
};

// Secrets kept in memory for this process only: the store of tests, and the fallback when no Secret
// Service answers.
class MemoryCredentialStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> read_secret(std::string_view account) override;
  Status write_secret(std::string_view account, std::string_view secret) override;
  Status delete_secret(std::string_view account) override;
  bool durable() const override { return false; }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> secrets_;
};

// Lets another thread cancel the libsecret call in progress (its GCancellable).
class SecretCallCanceller {
 public:
  SecretCallCanceller() = default;
  SecretCallCanceller(const SecretCallCanceller&) = delete;
  SecretCallCanceller& operator=(const SecretCallCanceller&) = delete;

  void cancel();

 private:
  friend class SecretCallScope;
  std::mutex mutex_;
  void* cancellable_ = nullptr;  // the GCancellable of the running call
};

// The Secret Service (gnome-keyring, KWallet, …) over libsecret, in its default collection.
class SecretServiceStore final : public CredentialStore {
 public:
  // Connects to the Secret Service of the session bus; an error when none answers. A canceller,
  // when given, can abandon the attempt from another thread.
  static Result<std::unique_ptr<SecretServiceStore>> connect(
      SecretCallCanceller* canceller = nullptr);

  Result<std::optional<std::string>> read_secret(std::string_view account) override;
  Status write_secret(std::string_view account, std::string_view secret) override;
  Status delete_secret(std::string_view account) override;
  bool durable() const override { return true; }
  void cancel_running_call() override { canceller_.cancel(); }

 private:
  SecretServiceStore() = default;
  SecretCallCanceller canceller_;
};

// The Secret Service, connected on the first call rather than when it is made; when none answers
// (or the attempt is cancelled), a MemoryCredentialStore for the rest of the process, with a
// warning that secrets last for this session only. Not durable until connected.
class SessionCredentialStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> read_secret(std::string_view account) override;
  Status write_secret(std::string_view account, std::string_view secret) override;
  Status delete_secret(std::string_view account) override;
  bool durable() const override;
  void cancel_running_call() override;

 private:
  CredentialStore& connected();

  SecretCallCanceller connecting_;
  std::mutex mutex_;                        // guards store_, never held across a D-Bus call
  std::shared_ptr<CredentialStore> store_;  // null until the first call has chosen
  std::atomic<bool> durable_{false};
};

// A SessionCredentialStore: makes no D-Bus call until the store is first used.
std::shared_ptr<CredentialStore> open_credential_store();

}  // namespace vy::app
