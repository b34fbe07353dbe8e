#pragma once
// Secrets (the account token and the provider API key) live in the system credential store, never
// in app-kv.json. Entries are named by an account name under the service dev.ostrel.ide.
//
// Every call may talk to the Secret Service over D-Bus and wait for it: call them from the start-up
// path or a runtime job, never from the UI thread.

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
};

// Secrets kept in memory for this process only: the store of tests, and the fallback when no Secret
// Service answers.
class MemoryCredentialStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> read_secret(std::string_view account) override;
  Status write_secret(std::string_view account, std::string_view secret) override;
  Status delete_secret(std::string_view account) override;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> secrets_;
};

// The Secret Service (gnome-keyring, KWallet, …) over libsecret, in its default collection.
class SecretServiceStore final : public CredentialStore {
 public:
  // Connects to the Secret Service of the session bus; an error when none answers.
  static Result<std::unique_ptr<SecretServiceStore>> connect();

  Result<std::optional<std::string>> read_secret(std::string_view account) override;
  Status write_secret(std::string_view account, std::string_view secret) override;
  Status delete_secret(std::string_view account) override;

 private:
  SecretServiceStore() = default;
};

// The Secret Service when one answers; otherwise a MemoryCredentialStore, with a warning that
// secrets last for this session only (nothing is written to disk in their place).
std::shared_ptr<CredentialStore> open_credential_store();

}  // namespace vy::app
