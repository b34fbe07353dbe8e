/*
 * Keeps secrets in an in-memory map; each call holds one mutex throughout, so threads never see a
 * half-done write.
 */
#include "app/state/credential_store.h"

namespace vy::app {

Result<std::optional<std::string>> MemoryCredentialStore::read_secret(std::string_view account) {
  std::lock_guard lock(mutex_);
  auto found = secrets_.find(account);
  // An unknown account is a success with an empty optional, which keeps it distinct from a stored
  // empty secret.
  if (found == secrets_.end()) return std::optional<std::string>();
  return std::optional<std::string>(found->second);
}

Status MemoryCredentialStore::write_secret(std::string_view account, std::string_view secret) {
  std::lock_guard lock(mutex_);
  secrets_.insert_or_assign(std::string(account), std::string(secret));
  return ok();
}

Status MemoryCredentialStore::delete_secret(std::string_view account) {
  std::lock_guard lock(mutex_);
  // Deleting an absent account also succeeds.
  if (auto found = secrets_.find(account); found != secrets_.end()) secrets_.erase(found);
  return ok();
}

}  // namespace vy::app
