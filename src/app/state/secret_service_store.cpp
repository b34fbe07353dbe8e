// The credential store over libsecret. Items carry the attributes service (dev.ostrel.ide) and
// account, in the default collection.

#include <libsecret/secret.h>
#include <spdlog/spdlog.h>

#include <string>

#include "app/state/credential_store.h"

namespace vy::app {
namespace {

const SecretSchema* credential_schema() {
  static const SecretSchema schema = [] {
    SecretSchema value{};
    value.name = "dev.ostrel.ide.Credential";
    value.flags = SECRET_SCHEMA_NONE;
    value.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    value.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    value.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return value;
  }();
  return &schema;
}

std::string take_error(GError* error) {
  std::string text =
      error != nullptr && error->message != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return "secret service: " + text;
}

const std::string kService(kCredentialService);

}  // namespace

Result<std::unique_ptr<SecretServiceStore>> SecretServiceStore::connect() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr) return fail(take_error(error));
  g_object_unref(service);
  return std::unique_ptr<SecretServiceStore>(new SecretServiceStore());
}

Result<std::optional<std::string>> SecretServiceStore::read_secret(std::string_view account) {
  const std::string name(account);
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(credential_schema(), nullptr, &error, "service",
                                              kService.c_str(), "account", name.c_str(), nullptr);
  if (error != nullptr) return fail(take_error(error));
  if (secret == nullptr) return std::optional<std::string>();
  std::string value(secret);
  secret_password_free(secret);
  return std::optional<std::string>(std::move(value));
}

Status SecretServiceStore::write_secret(std::string_view account, std::string_view secret) {
  const std::string name(account);
  const std::string value(secret);
  const std::string label = "Ostrel (" + name + ")";
  GError* error = nullptr;
  const gboolean stored = secret_password_store_sync(
      credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &error,
      "service", kService.c_str(), "account", name.c_str(), nullptr);
  if (!stored) return fail(take_error(error));
  return ok();
}

Status SecretServiceStore::delete_secret(std::string_view account) {
  const std::string name(account);
  GError* error = nullptr;
  secret_password_clear_sync(credential_schema(), nullptr, &error, "service", kService.c_str(),
                             "account", name.c_str(), nullptr);
  if (error != nullptr) return fail(take_error(error));
  return ok();
}

std::shared_ptr<CredentialStore> open_credential_store() {
  auto store = SecretServiceStore::connect();
  if (store) return std::shared_ptr<CredentialStore>(std::move(*store));
  spdlog::warn(
      "no Secret Service answered ({}); the account token and API key are kept for this session "
      "only",
      store.error().message());
  return std::make_shared<MemoryCredentialStore>();
}

}  // namespace vy::app
