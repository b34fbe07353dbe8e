/*
 * Picks a folder through the desktop portal over D-Bus. Each pick gets a detached thread, on which
 * a PortalPick opens a private bus connection, checks the portal's version, subscribes to the
 * response signal, sends OpenFile and then runs its own main context until a callback records an
 * answer. The callbacks share one PickWait, where the first answer wins. Failures along the way
 * become Unavailable, with the reason logged. The gio functions are reached through a table loaded
 * on first use, so code using gio() must run after loaded_gio() has succeeded.
 */
#include "app/services/folder_picker/portal_folder_picker.h"

#include <gio/gio.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>
#include <utility>

#include "app/services/folder_picker/folder_paths.h"
#include "core/support/never_destroyed.h"
#include "core/support/shared_library.h"

namespace vy::app {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
// The "directory" option, which makes the chooser pick folders, exists from version 3 of the
// interface on.
constexpr guint32 kMinimumVersion = 3;
// The portal answers OpenFile at once and shows its dialog afterwards.
constexpr int kOpenFileTimeLimitMs = 25000;

// gio (and the gobject and glib below it) is opened by the first pick, not at start.
#define VY_GIO_FUNCTIONS(X)                                                       \
  X(free, g_free)                                                                 \
  X(error_free, g_error_free)                                                     \
  X(object_unref, g_object_unref)                                                 \
  X(signal_connect_data, g_signal_connect_data)                                   \
  X(signal_handler_disconnect, g_signal_handler_disconnect)                       \
  X(main_context_new, g_main_context_new)                                         \
  X(main_context_push_thread_default, g_main_context_push_thread_default)         \
  X(main_context_pop_thread_default, g_main_context_pop_thread_default)           \
  X(main_context_iteration, g_main_context_iteration)                             \
  X(main_context_unref, g_main_context_unref)                                     \
  X(variant_type_checked_, g_variant_type_checked_)                               \
  X(variant_new, g_variant_new)                                                   \
  X(variant_new_string, g_variant_new_string)                                     \
  X(variant_new_boolean, g_variant_new_boolean)                                   \
  X(variant_new_bytestring, g_variant_new_bytestring)                             \
  X(variant_get, g_variant_get)                                                   \
  X(variant_get_uint32, g_variant_get_uint32)                                     \
  X(variant_lookup, g_variant_lookup)                                             \
  X(variant_is_of_type, g_variant_is_of_type)                                     \
  X(variant_unref, g_variant_unref)                                               \
  X(variant_builder_init, g_variant_builder_init)                                 \
  X(variant_builder_add, g_variant_builder_add)                                   \
  X(variant_builder_end, g_variant_builder_end)                                   \
  X(dbus_address_escape_value, g_dbus_address_escape_value)                       \
  X(dbus_connection_new_for_address_sync, g_dbus_connection_new_for_address_sync) \
  X(dbus_connection_get_unique_name, g_dbus_connection_get_unique_name)           \
  X(dbus_connection_call_sync, g_dbus_connection_call_sync)                       \
  X(dbus_connection_signal_subscribe, g_dbus_connection_signal_subscribe)         \
  X(dbus_connection_signal_unsubscribe, g_dbus_connection_signal_unsubscribe)     \
  X(dbus_connection_close_sync, g_dbus_connection_close_sync)

struct GioFunctions {
  VY_DECLARE_LIBRARY_FUNCTIONS(VY_GIO_FUNCTIONS)
};

// The static is initialised once even when several picks start together, and a failed load is kept
// too, so it is not tried again. It is never destroyed because detached pick threads may still use
// it while the process exits.
const Result<GioFunctions>& loaded_gio() {
  static const NeverDestroyed<Result<GioFunctions>> loaded(load_library_functions<GioFunctions>(
      VY_GIO_SONAME,
      [](LibraryBinder& bind, GioFunctions& f) { VY_BIND_LIBRARY_FUNCTIONS(VY_GIO_FUNCTIONS) }));
  return *loaded;
}

// For code that runs only once loaded_gio() succeeded.
const GioFunctions& gio() {
  return *loaded_gio();
}

// Does what the G_VARIANT_TYPE macro does, but through the loaded table; the macro would name the
// gio symbol directly and need it at link time.
const GVariantType* variant_type(const char* text) {
  return gio().variant_type_checked_(text);
}

struct GErrorFree {
  void operator()(GError* e) const { gio().error_free(e); }
};
struct GVariantUnref {
  void operator()(GVariant* v) const { gio().variant_unref(v); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using VariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// Logs the reason and builds the answer that sends the window to its own dialog. The text is used
// only during the call, so a borrowed string is enough.
FolderPickAnswer unavailable(std::string_view why) {
  spdlog::info("folder picker: the desktop portal is not used: {}", why);
  return {FolderPickAnswer::Kind::Unavailable, {}};
}

std::optional<std::string> session_bus_address() {
  if (const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS"); env != nullptr && *env != '\0') {
    return std::string(env);
  }
  // The per-user bus of a systemd session; no autolaunch of a bus of our own.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info {};
    // A path that is missing or is not a socket counts as no bus, which spares a connection
    // attempt that could not succeed.
    if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
      // Characters such as a comma or a semicolon separate parts of a D-Bus address, so the path
      // must be escaped. The escaped text is allocated by glib and is freed once copied.
      gchar* escaped = gio().dbus_address_escape_value(socket.c_str());
      std::string address = std::string("unix:path=") + escaped;
      gio().free(escaped);
      return address;
    }
  }
  return std::nullopt;
}

// A request handle token: unique within this process, unguessable enough that another pick's
// request path never collides with it.
std::string next_handle_token() {
  static std::atomic<unsigned> counter{0};
  static const unsigned salt = std::random_device{}();
  // Letters, digits and underscores are all that a D-Bus object path element may hold, and the
  // token becomes one.
  return "ostrel" + std::to_string(salt) + "_" + std::to_string(counter.fetch_add(1));
}

// ":1.42" -> "1_42", as the portal builds request paths.
std::string sender_path_element(std::string_view unique_name) {
  std::string out;
  for (char c : unique_name.substr(unique_name.starts_with(':') ? 1 : 0)) {
    out.push_back(c == '.' ? '_' : c);
  }
  return out;
}

// The state of one pick's wait, touched only on its own thread (the signals are dispatched by the
// thread's own main context).
struct PickWait {
  bool done = false;
  // Holds a value whenever done is true: the callbacks fill it before setting done, and run()
  // dereferences it without a further check.
  std::optional<FolderPickAnswer> answer;
};

FolderPickAnswer answer_from_response(guint32 code, GVariant* results) {
  // Code 0 means success; any other code is taken as the user having made no choice, so the window
  // does not open a second dialog.
  if (code != 0) return {FolderPickAnswer::Kind::Cancelled, {}};
  const gchar** uris = nullptr;
  // "^a&s" allocates only the array, while its strings still belong to results. So the array alone
  // is freed, and the strings must be used before results is released.
  if (results == nullptr || !gio().variant_lookup(results, "uris", "^a&s", &uris) ||
      uris == nullptr) {
    return unavailable("the answer holds no uris");
  }
  std::optional<std::string> path;
  // Only the first uri counts. An empty array leaves path unset and ends as Unavailable below.
  if (uris[0] != nullptr) path = file_uri_to_path(uris[0]);
  gio().free(uris);
  if (!path) return unavailable("the answer's first uri is not a local folder");
  return {FolderPickAnswer::Kind::Chosen, std::move(*path)};
}

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                 GVariant* parameters, gpointer data) {
  auto* wait = static_cast<PickWait*>(data);
  // The type is checked first because variant_get requires a value that matches its format string.
  // A malformed signal is ignored and the wait goes on.
  if (wait->done || !gio().variant_is_of_type(parameters, variant_type("(ua{sv})"))) return;
  guint32 code = 2;
  GVariant* results = nullptr;
  // "@" hands out a new reference to the dictionary, released below once the answer has copied the
  // path out of it.
  gio().variant_get(parameters, "(u@a{sv})", &code, &results);
  wait->answer = answer_from_response(code, results);
  gio().variant_unref(results);
  wait->done = true;
}

// The portal left the bus while its dialog was open: no answer will come.
void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant*, gpointer data) {
  auto* wait = static_cast<PickWait*>(data);
  if (wait->done) return;
  wait->answer = unavailable("the portal left the bus");
  wait->done = true;
}

// Without this a lost bus would leave run() waiting for good, since its wait has no time limit.
// The destructor disconnects the handler before it closes the connection, so an ordinary shutdown
// does not come through here.
void on_closed(GDBusConnection*, gboolean, GError*, gpointer data) {
  auto* wait = static_cast<PickWait*>(data);
  if (wait->done) return;
  wait->answer = unavailable("the bus connection closed");
  wait->done = true;
}

// One pick from connection to answer. Construction, run() and destruction must happen on the same
// thread, because the context is pushed as that thread's default and popped again. run() is meant
// for a single call, as it fills connection_ and the subscriptions without releasing earlier ones.
class PortalPick {
 public:
  explicit PortalPick(const PortalPickerOptions& options) : options_(options) {
    context_ = gio().main_context_new();
    // Pushed before the connection is made: GDBus delivers signals to the context that is the
    // thread default when the connection is created or the subscription is made. Otherwise the
    // callbacks would not run in the loop in run().
    gio().main_context_push_thread_default(context_);
  }
  PortalPick(const PortalPick&) = delete;
  PortalPick& operator=(const PortalPick&) = delete;
  ~PortalPick() {
    // The callbacks hold a raw pointer to wait_, so they are detached first, then the connection
    // is closed. After an early return from run() the list may be empty and connection_ null, and
    // these steps are skipped.
    for (guint id : subscriptions_) gio().dbus_connection_signal_unsubscribe(connection_, id);
    if (closed_handler_ != 0) gio().signal_handler_disconnect(connection_, closed_handler_);
    if (connection_ != nullptr) {
      gio().dbus_connection_close_sync(connection_, nullptr, nullptr);
      gio().object_unref(connection_);
    }
    // Runs what is still queued, such as cleanup work from the unsubscribed signals, without
    // waiting for more, before the context is given up.
    while (gio().main_context_iteration(context_, FALSE)) {
    }
    gio().main_context_pop_thread_default(context_);
    gio().main_context_unref(context_);
  }

  FolderPickAnswer run(const std::optional<std::string>& start_folder) {
    // An address in the options takes precedence over the one found in the environment.
    std::optional<std::string> address = options_.bus_address;
    if (!address) address = session_bus_address();
    if (!address) return unavailable("no session bus");
    GError* raw = nullptr;
    // A private connection, not the process's shared one, so the destructor can close it without
    // affecting other users. The message bus flag makes gio register with the bus, which gives the
    // unique name used in the request path below.
    connection_ = gio().dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw);
    // The temporary ErrorPtr lives until the whole return expression is done, so the message is
    // still valid while it is logged.
    if (connection_ == nullptr) return unavailable(ErrorPtr(raw)->message);

    // Asking for the version also starts a portal that is activatable but not running yet.
    VariantPtr version =
        call(kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
             gio().variant_new("(ss)", kChooserInterface, "version"), "(v)", query_time_limit_ms());
    if (!version) return unavailable(error_);
    VariantPtr inner(nullptr);
    {
      GVariant* v = nullptr;
      // Unpacking "v" returns a new reference to the inner value, so inner takes ownership of it.
      gio().variant_get(version.get(), "(v)", &v);
      inner.reset(v);
    }
    if (!gio().variant_is_of_type(inner.get(), variant_type("u"))) {
      return unavailable("the FileChooser version is not a number");
    }
    if (gio().variant_get_uint32(inner.get()) < kMinimumVersion) {
      return unavailable("the FileChooser is older than version 3");
    }
    // Responses are taken only from the process that owns the portal's name now.
    VariantPtr owner_reply =
        call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "GetNameOwner", gio().variant_new("(s)", kPortalName), "(s)", query_time_limit_ms());
    if (!owner_reply) return unavailable(error_);
    const gchar* owner = nullptr;
    // "&s" borrows the text from owner_reply, which must therefore stay alive as long as owner is
    // used, down to the second subscription.
    gio().variant_get(owner_reply.get(), "(&s)", &owner);

    const std::string token = next_handle_token();
    // For the unique name ":1.42" and a token T this gives
    // "/org/freedesktop/portal/desktop/request/1_42/T", the path on which the portal is expected
    // to answer.
    const std::string request_path =
        std::string(kPortalPath) + "/request/" +
        sender_path_element(gio().dbus_connection_get_unique_name(connection_)) + "/" + token;
    // Subscribed before the call, so a response sent at once is not missed.
    subscribe_response(owner, request_path);
    // kPortalName filters on the signal's first argument, so other names changing hands on the bus
    // do not end the pick.
    subscriptions_.push_back(gio().dbus_connection_signal_subscribe(
        connection_, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
        "/org/freedesktop/DBus", kPortalName, G_DBUS_SIGNAL_FLAGS_NONE, on_owner_changed, &wait_,
        nullptr));
    closed_handler_ = gio().signal_connect_data(connection_, "closed", G_CALLBACK(on_closed),
                                                &wait_, nullptr, GConnectFlags{});

    GVariantBuilder builder;
    gio().variant_builder_init(&builder, variant_type("a{sv}"));
    // The builder takes over the floating references of the values added here, so none of them is
    // released by hand.
    gio().variant_builder_add(&builder, "{sv}", "handle_token",
                              gio().variant_new_string(token.c_str()));
    gio().variant_builder_add(&builder, "{sv}", "directory", gio().variant_new_boolean(TRUE));
    gio().variant_builder_add(&builder, "{sv}", "modal", gio().variant_new_boolean(FALSE));
    // An empty start names no folder: the portal starts where it likes.
    if (start_folder && !start_folder->empty()) {
      const std::string start = expand_home_prefix(*start_folder);
      // The portal expects this path as a byte string, which also allows folder names that are not
      // valid UTF-8.
      gio().variant_builder_add(&builder, "{sv}", "current_folder",
                                gio().variant_new_bytestring(start.c_str()));
    }
    VariantPtr handle =
        call(owner, kPortalPath, kChooserInterface, "OpenFile",
             gio().variant_new("(ss@a{sv})", "", "", gio().variant_builder_end(&builder)), "(o)",
             kOpenFileTimeLimitMs);
    if (!handle) return unavailable(error_);
    const gchar* handle_path = nullptr;
    gio().variant_get(handle.get(), "(&o)", &handle_path);
    // Compares text, not pointers. When done is already set there is nothing left to listen for.
    if (request_path != handle_path && !wait_.done) {
      // A portal that ignores handle_token answers on the path it returned.
      gio().dbus_connection_signal_unsubscribe(connection_, subscriptions_.front());
      // The response subscription is at the front because subscribe_response() inserts it there.
      // Erasing its id keeps the destructor from unsubscribing it twice.
      subscriptions_.erase(subscriptions_.begin());
      subscribe_response(owner, handle_path);
    }
    while (!wait_.done) gio().main_context_iteration(context_, TRUE);
    // The loop above sleeps between events and lets the user take any amount of time. It ends when
    // the response, the loss of the portal or the closing of the connection sets done, each with
    // an answer.
    return std::move(*wait_.answer);
  }

 private:
  // GDBus takes its time limits as an int of milliseconds.
  int query_time_limit_ms() const { return static_cast<int>(options_.query_time_limit.count()); }

  // Puts the new id at the front of the list, where run() looks for it when the portal answers on
  // another path. Passing owner as the sender filters out signals from other processes.
  void subscribe_response(const gchar* owner, const std::string& path) {
    subscriptions_.insert(subscriptions_.begin(),
                          gio().dbus_connection_signal_subscribe(
                              connection_, owner, kRequestInterface, "Response", path.c_str(),
                              nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response, &wait_, nullptr));
  }

  // Makes one blocking call. The floating parameters are consumed, so callers do not free them.
  // GDBus fails the call when the reply does not have reply_type, which lets callers unpack a
  // reply without checking it again. On failure the result is null and error_ says which method
  // failed and why.
  VariantPtr call(const char* destination, const char* path, const char* interface,
                  const char* method, GVariant* parameters, const char* reply_type, int limit_ms) {
    GError* raw = nullptr;
    GVariant* reply = gio().dbus_connection_call_sync(
        connection_, destination, path, interface, method, parameters, variant_type(reply_type),
        G_DBUS_CALL_FLAGS_NONE, limit_ms, nullptr, &raw);
    if (reply == nullptr) {
      ErrorPtr error(raw);
      error_ = std::string(method) + ": " + error->message;
    }
    return VariantPtr(reply);
  }

  PortalPickerOptions options_;
  GMainContext* context_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::vector<guint> subscriptions_;
  // Zero means not connected; GObject's handler ids are greater than zero.
  gulong closed_handler_ = 0;
  PickWait wait_;
  // The text of the last failed call, to be read right after call() returned null.
  std::string error_;
};

class PortalFolderPicker final : public FolderPicker {
 public:
  explicit PortalFolderPicker(PortalPickerOptions options) : options_(std::move(options)) {}

  OneShotReceiver<FolderPickAnswer> pick(std::optional<std::string> start_folder) override {
    auto [sender, receiver] = oneshot<FolderPickAnswer>();
    // Detached: the thread owns everything it uses, and an answer nobody waits for any more is
    // dropped by the failing send.
    std::thread([options = options_, start = std::move(start_folder),
                 sender = std::move(sender)]() mutable {
      // Without gio the portal cannot be reached, as when the session has no bus.
      FolderPickAnswer answer = loaded_gio() ? PortalPick(options).run(start)
                                             : unavailable(loaded_gio().error().message());
      // The PortalPick temporary is gone by now, so the bus connection is closed and the context
      // popped before the receiver learns the answer.
      sender.send(std::move(answer));
    }).detach();
    return std::move(receiver);
  }

 private:
  // Copied into each pick's thread, so the picker itself may be destroyed while a pick is still
  // running.
  PortalPickerOptions options_;
};

}  // namespace

std::shared_ptr<FolderPicker> portal_folder_picker(PortalPickerOptions options) {
  return std::make_shared<PortalFolderPicker>(std::move(options));
}

std::shared_ptr<FolderPicker> system_folder_picker() {
  return portal_folder_picker();
}

}  // namespace vy::app
