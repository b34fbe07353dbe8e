// The credential store over libsecret. Items carry the attributes service (dev.ostrel.ide) and
// account, in the default collection. Every call carries a GCancellable, so that the credential
// queue can abandon a call whose time limit has passed (a prompt nobody answers, a service that
// never replies).

#include <libsecret/secret.h>
#include <spdlog/spdlog.h>

#include <string>

#include "app/state/credential_store.h"
#include "core/support/never_destroyed.h"
#include "core/support/shared_library.h"

namespace vy::app {

namespace {

// libsecret is opened by the first connection (on the credential queue's thread), not at start;
// the GLib calls resolve through it to the gio, gobject and glib it loads.
#define VY_LIBSECRET_FUNCTIONS(X)                      \
  X(service_get_sync, secret_service_get_sync)         \
  X(password_lookup_sync, secret_password_lookup_sync) \
  X(password_store_sync, secret_password_store_sync)   \
  X(password_clear_sync, secret_password_clear_sync)   \
  X(password_free, secret_password_free)               \
  X(cancellable_new, g_cancellable_new)                \
  X(cancellable_cancel, g_cancellable_cancel)          \
  X(object_unref, g_object_unref)                      \
  X(error_free, g_error_free)

struct SecretFunctions {
  VY_DECLARE_LIBRARY_FUNCTIONS(VY_LIBSECRET_FUNCTIONS)
};

// The load runs once, at the first call, and its outcome is kept either way: a library that could
// not be loaded then is not tried again in this process. The initialisation of a function-local
// static is thread-safe, so concurrent first callers wait for the one load.
const Result<SecretFunctions>& libsecret() {
  static const NeverDestroyed<Result<SecretFunctions>> loaded(
      load_library_functions<SecretFunctions>(VY_LIBSECRET_SONAME,
                                              [](LibraryBinder& bind, SecretFunctions& f) {
                                                VY_BIND_LIBRARY_FUNCTIONS(VY_LIBSECRET_FUNCTIONS)
                                              }));
  return *loaded;
}

// For code that runs only once a connection was made, so with libsecret loaded.
const SecretFunctions& functions() {
  return *libsecret();
}

}  // namespace

// Registers a fresh GCancellable as the canceller's running call for its lifetime.
class SecretCallScope {
 public:
  explicit SecretCallScope(SecretCallCanceller* canceller)
      : canceller_(canceller), cancellable_(functions().cancellable_new()) {
    if (canceller_ == nullptr) return;
    std::lock_guard lock(canceller_->mutex_);
    // Published under the mutex, because cancel() reads this pointer from whichever thread gives
    // up on the call. A null canceller leaves the call running with a cancellable that nobody else
    // can reach.
    canceller_->cancellable_ = cancellable_;
  }
  SecretCallScope(const SecretCallScope&) = delete;
  SecretCallScope& operator=(const SecretCallScope&) = delete;
  ~SecretCallScope() {
    if (canceller_ != nullptr) {
      std::lock_guard lock(canceller_->mutex_);
      // Unregistered before the unref below, so cancel() finds either a live object or null, never
      // a released one.
      canceller_->cancellable_ = nullptr;
    }
    functions().object_unref(cancellable_);
  }

  GCancellable* get() const { return cancellable_; }

 private:
  SecretCallCanceller* canceller_;
  GCancellable* cancellable_;
};

// Holding the mutex through the cancel keeps the scope's destructor from releasing the object
// meanwhile. The blocked libsecret call then returns with an error, which its caller reports as an
// ordinary failure. With no call registered nothing happens, and a later call is not affected,
// since it gets a cancellable of its own.
void SecretCallCanceller::cancel() {
  std::lock_guard lock(mutex_);
  if (cancellable_ != nullptr)
    functions().cancellable_cancel(static_cast<GCancellable*>(cancellable_));
}

namespace {

const SecretSchema* credential_schema() {
  static const SecretSchema schema = [] {
    SecretSchema value{};
    value.name = "dev.ostrel.ide.Credential";
    // Without the flag that ignores the schema name, libsecret matches the name as well as the
    // attributes. Changing the name or the attributes would therefore leave items already stored
    // unfound.
    value.flags = SECRET_SCHEMA_NONE;
    value.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    value.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // The null name ends the attribute list.
    value.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return value;
  }();
  return &schema;
}

// Consumes the error: the message is copied before the GError is freed, so the caller must not
// touch it afterwards. A null error gives "secret service: unknown error".
std::string take_error(GError* error) {
  std::string text =
      error != nullptr && error->message != nullptr ? error->message : "unknown error";
  if (error != nullptr) functions().error_free(error);
  return "secret service: " + text;
}

const std::string kService(kCredentialService);

}  // namespace

Result<std::unique_ptr<SecretServiceStore>> SecretServiceStore::connect(
    SecretCallCanceller* canceller) {
  // Without libsecret no service answers, as when the bus has none.
  if (!libsecret()) return fail("secret service: " + libsecret().error().message());
  // Must follow the check above, since the scope's constructor already calls through the loaded
  // function table.
  SecretCallScope call(canceller);
  GError* error = nullptr;
  // Opening the session here brings out a missing or unresponsive service now, while the caller
  // can still choose another store, and not at the first read.
  SecretService* service =
      functions().service_get_sync(SECRET_SERVICE_OPEN_SESSION, call.get(), &error);
  if (service == nullptr) return fail(take_error(error));
  // The connection served only as a probe: the password calls below take no service argument, so
  // the reference is given back at once.
  functions().object_unref(service);
  return std::unique_ptr<SecretServiceStore>(new SecretServiceStore());
}

Result<std::optional<std::string>> SecretServiceStore::read_secret(std::string_view account) {
  // The view need not end in a zero byte, which the C call requires. The copy must outlive the
  // call.
  const std::string name(account);
  SecretCallScope call(&canceller_);
  GError* error = nullptr;
  gchar* secret =
      functions().password_lookup_sync(credential_schema(), call.get(), &error, "service",
                                       kService.c_str(), "account", name.c_str(), nullptr);
  // A null result means either a failure or no such entry, and only the error tells them apart. It
  // is checked first so that a failure is not taken for an absent secret.
  if (error != nullptr) return fail(take_error(error));
  if (secret == nullptr) return std::optional<std::string>();
  std::string value(secret);
  functions().password_free(secret);
  return std::optional<std::string>(std::move(value));
}

Status SecretServiceStore::write_secret(std::string_view account, std::string_view secret) {
  const std::string name(account);
  const std::string value(secret);
  const std::string label = "Ostrel (" + name + ")";
  SecretCallScope call(&canceller_);
  GError* error = nullptr;
  // An item with the same service and account is replaced, so writing twice leaves one entry. The
  // label is only what a keyring viewer displays; lookups go by the attributes.
  const gboolean stored = functions().password_store_sync(
      credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), call.get(),
      &error, "service", kService.c_str(), "account", name.c_str(), nullptr);
  if (!stored) return fail(take_error(error));
  return ok();
}

Status SecretServiceStore::delete_secret(std::string_view account) {
  const std::string name(account);
  SecretCallScope call(&canceller_);
  GError* error = nullptr;
  functions().password_clear_sync(credential_schema(), call.get(), &error, "service",
                                  kService.c_str(), "account", name.c_str(), nullptr);
  // The call's boolean result is ignored because it is also false when no item matched. Deleting
  // an absent account therefore succeeds.
  if (error != nullptr) return fail(take_error(error));
  return ok();
}

// Chooses the store at the first read, write or delete and keeps it: after a fallback to memory,
// the service is not asked again by this object. Since store_ is set only while empty, the
// returned reference stays good after the lock is released.
CredentialStore& SessionCredentialStore::connected() {
  {
    std::lock_guard lock(mutex_);
    if (store_) return *store_;
  }
  std::shared_ptr<CredentialStore> chosen;
  // Connecting can block for long, so it runs without the mutex. cancel_running_call() takes the
  // same mutex and could not get through otherwise.
  auto service = SecretServiceStore::connect(&connecting_);
  if (service) {
    chosen = std::shared_ptr<CredentialStore>(std::move(*service));
  } else {
    spdlog::warn(
        "no Secret Service answered ({}); the account token and API key are kept for this "
        "session only",
        service.error().message());
    chosen = std::make_shared<MemoryCredentialStore>();
  }
  std::lock_guard lock(mutex_);
  // Another thread may have connected in the meantime. Its store then stays and this one is
  // dropped, so all callers share one store.
  if (!store_) {
    store_ = std::move(chosen);
    durable_ = store_->durable();
  }
  return *store_;
}

Result<std::optional<std::string>> SessionCredentialStore::read_secret(std::string_view account) {
  return connected().read_secret(account);
}

Status SessionCredentialStore::write_secret(std::string_view account, std::string_view secret) {
  return connected().write_secret(account, secret);
}

Status SessionCredentialStore::delete_secret(std::string_view account) {
  return connected().delete_secret(account);
}

bool SessionCredentialStore::durable() const {
  // Does not connect by itself: the value is settled by the first call that goes through
  // connected().
  return durable_;
}

// The running call may still be connecting or already be inside the chosen store, so both are
// cancelled. The store is called through its own reference after the mutex is released, so other
// callers are not held up.
void SessionCredentialStore::cancel_running_call() {
  connecting_.cancel();
  std::shared_ptr<CredentialStore> store;
  {
    std::lock_guard lock(mutex_);
    store = store_;
  }
  if (store) store->cancel_running_call();
}

std::shared_ptr<CredentialStore> open_credential_store() {
  return std::make_shared<SessionCredentialStore>();
}

}  // namespace vy::app
