/*
 * Plays the file chooser portal on a GLib main context that one thread iterates. That thread
 * connects to the bus, registers the object and asks for the portal's name before the constructor
 * returns. An OpenFile call then goes through on_method() to open_file(), which records it,
 * replies, and sends the Response signal at once or leaves the request in a queue for
 * answer_held(). The script, the recorded calls and the held queue are shared with the test's
 * thread under one mutex.
 */
#include "support/fake_desktop_portal.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <future>

namespace vy::test {

namespace {

// GDBus checks a call's arguments against this description before on_method() runs, so open_file()
// can unpack them with a fixed format string.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

// What a later Response needs: the bus name to send it to and the request path to send it on. Both
// are copies, because the invocation is gone once it has been replied to.
struct HeldRequest {
  std::string caller;
  std::string handle;
};

}  // namespace

// version and bus_address are set before the thread starts; context and connection are set by the
// thread before the constructor's wait ends. They are read without the mutex, which guards script,
// calls and held.
struct FakeDesktopPortal::Impl {
  std::string bus_address;
  std::uint32_t version = 3;
  GMainContext* context = nullptr;
  // Atomic because the destructor sets it on the test's thread while the serving loop reads it
  // without the mutex.
  std::atomic<bool> stop{false};
  GDBusConnection* connection = nullptr;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  PortalScript script;
  std::vector<PortalOpenFileCall> calls;
  std::deque<HeldRequest> held;

  void respond(const std::string& caller, const std::string& handle, std::uint32_t response,
               const std::vector<std::string>& uris) {
    respond_on(connection, caller, handle, response, uris);
  }

  // Takes the connection as a parameter so that answer_held_as_stranger() can send the very same
  // signal from another client. For a response other than 0 the results dictionary stays empty and
  // uris is ignored.
  static void respond_on(GDBusConnection* connection, const std::string& caller,
                         const std::string& handle, std::uint32_t response,
                         const std::vector<std::string>& uris) {
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    if (response == 0) {
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
      for (const std::string& uri : uris) g_variant_builder_add(&list, "s", uri.c_str());
      g_variant_builder_add(&results, "{sv}", "uris", g_variant_builder_end(&list));
    }
    g_dbus_connection_emit_signal(
        connection, caller.c_str(), handle.c_str(), "org.freedesktop.portal.Request", "Response",
        g_variant_new("(u@a{sv})", response, g_variant_builder_end(&results)), nullptr);
    // Closing a connection does not flush its queued messages, so without this the stranger's
    // signal could be lost when its connection closes right after.
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
  }

  void open_file(GDBusMethodInvocation* invocation, GVariant* parameters) {
    const gchar* parent = nullptr;
    const gchar* title = nullptr;
    GVariant* options = nullptr;
    // The two strings are borrowed from parameters, while options is a reference of our own that
    // has to be released below.
    g_variant_get(parameters, "(&s&s@a{sv})", &parent, &title, &options);
    PortalOpenFileCall call;
    call.parent_window = parent;
    call.title = title;
    GVariantIter iter;
    g_variant_iter_init(&iter, options);
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
      gchar* printed = g_variant_print(value, FALSE);
      call.options[key] = printed;
      g_free(printed);
      // The byte array keeps its terminator: the folder /tmp/x gives 7 bytes. A value of another
      // type leaves current_folder unset but still appears in options as text.
      if (std::string_view(key) == "current_folder" &&
          g_variant_is_of_type(value, G_VARIANT_TYPE_BYTESTRING)) {
        gsize size = 0;
        const auto* bytes =
            static_cast<const char*>(g_variant_get_fixed_array(value, &size, sizeof(char)));
        call.current_folder = std::string(bytes, size);
      }
      // g_variant_iter_next hands over a new reference to each value, but the key is only
      // borrowed.
      g_variant_unref(value);
    }
    const gchar* token = nullptr;
    std::string handle_token = "t";
    // Copied into a std::string before options is released, since token points into it.
    if (g_variant_lookup(options, "handle_token", "&s", &token)) handle_token = token;
    g_variant_unref(options);

    std::string caller = g_dbus_method_invocation_get_sender(invocation);
    std::string element;
    // The request path is derived from the caller's bus name, so the client can work it out before
    // it calls. Sender ":1.42" with token "t7" gives the path ending in /request/1_42/t7.
    for (char c : caller.substr(1)) element.push_back(c == '.' ? '_' : c);
    call.handle = "/org/freedesktop/portal/desktop/request/" + element + "/" + handle_token;

    PortalScript now;
    {
      // The script is read and the call recorded under one lock, so a later script() affects only
      // following calls. The held entry goes in at the same time, so a test woken by
      // wait_for_calls() finds it there.
      std::lock_guard lock(mutex);
      now = script;
      calls.push_back(call);
      if (now.reply == PortalScript::Reply::Hold) held.push_back({caller, call.handle});
    }
    changed.notify_all();
    if (now.reply == PortalScript::Reply::ErrorReply) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.Failed",
                                                 "scripted failure");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", call.handle.c_str()));
    // The reply is sent ahead of the Response, so the caller has the handle before the signal
    // arrives. With Hold, the work ends here until the test answers.
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
    if (now.reply == PortalScript::Reply::Respond) {
      respond(caller, call.handle, now.response, now.uris);
    }
  }
};

namespace {

// Runs on the serving thread. data is the raw Impl pointer, kept alive by the shared_ptr that the
// thread's lambda holds.
void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* impl = static_cast<FakeDesktopPortal::Impl*>(data);
  if (std::string_view(method) == "OpenFile") {
    impl->open_file(invocation, parameters);
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation,
                                               "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GError**, gpointer data) {
  return g_variant_new_uint32(static_cast<FakeDesktopPortal::Impl*>(data)->version);
}

const GDBusInterfaceVTable kVTable = {on_method, on_get_property, nullptr, {}};

}  // namespace

FakeDesktopPortal::FakeDesktopPortal(const std::string& bus_address, std::uint32_t version)
    : impl_(std::make_shared<Impl>()) {
  impl_->version = version;
  impl_->bus_address = bus_address;
  std::promise<bool> ready;
  std::future<bool> started = ready.get_future();
  thread_ = std::thread([impl = impl_, bus_address, &ready] {
    impl->context = g_main_context_new();
    // Must come before the object is registered: GDBus delivers method calls to the context that
    // is the thread's default at registration, and the loop below iterates this one.
    g_main_context_push_thread_default(impl->context);
    GError* error = nullptr;
    impl->connection = g_dbus_connection_new_for_address_sync(
        bus_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    bool ok = impl->connection != nullptr;
    if (ok) {
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
      g_dbus_connection_register_object(impl->connection, "/org/freedesktop/portal/desktop",
                                        node->interfaces[0], &kVTable, impl.get(), nullptr,
                                        nullptr);
      g_dbus_node_info_unref(node);
      GVariant* owned = g_dbus_connection_call_sync(
          impl->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
      ok = owned != nullptr;
      if (owned != nullptr) g_variant_unref(owned);
    }
    if (error != nullptr) g_error_free(error);
    ready.set_value(ok);
    while (ok && !impl->stop) g_main_context_iteration(impl->context, TRUE);
    if (impl->connection != nullptr) {
      g_dbus_connection_close_sync(impl->connection, nullptr, nullptr);
      g_object_unref(impl->connection);
    }
    // Dispatches what is still queued on the context after the close, without waiting for more.
    while (g_main_context_iteration(impl->context, FALSE)) {
    }
    // The context stays until the destructor has joined this thread.
    g_main_context_pop_thread_default(impl->context);
  });
  if (!started.get()) ADD_FAILURE() << "the fake portal could not take its name on the bus";
}

FakeDesktopPortal::~FakeDesktopPortal() {
  // The flag is set before the wakeup: the loop may be blocked inside an iteration, and on waking
  // it must find stop already true or it would block again. The context is released after the join
  // because the thread uses it to its end.
  impl_->stop = true;
  g_main_context_wakeup(impl_->context);
  thread_.join();
  g_main_context_unref(impl_->context);
}

void FakeDesktopPortal::script(PortalScript script) {
  std::lock_guard lock(impl_->mutex);
  impl_->script = std::move(script);
}

std::vector<PortalOpenFileCall> FakeDesktopPortal::calls() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->calls;
}

bool FakeDesktopPortal::wait_for_calls(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mutex);
  // calls is never cleared, so count is a total since construction: after two calls, waiting for
  // one more means asking for 3.
  return impl_->changed.wait_for(lock, limit, [&] { return impl_->calls.size() >= count; });
}

bool FakeDesktopPortal::answer_held(std::uint32_t response, const std::vector<std::string>& uris) {
  HeldRequest request;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->held.empty()) return false;
    // Taken out under the lock but answered after it is released, so the flush does not hold up
    // open_file() on the serving thread.
    request = impl_->held.front();
    impl_->held.pop_front();
  }
  impl_->respond(request.caller, request.handle, response, uris);
  return true;
}

bool FakeDesktopPortal::answer_held_as_stranger(std::uint32_t response,
                                                const std::vector<std::string>& uris) {
  HeldRequest request;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->held.empty()) return false;
    // Copied without a pop, so answer_held() can still give the real answer to the same request
    // afterwards.
    request = impl_->held.front();
  }
  // The bus marks a signal with its sender's unique name, so this second connection makes the
  // Response differ from the portal's own in its sender alone.
  GDBusConnection* stranger = g_dbus_connection_new_for_address_sync(
      impl_->bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (stranger == nullptr) return false;
  Impl::respond_on(stranger, request.caller, request.handle, response, uris);
  g_dbus_connection_close_sync(stranger, nullptr, nullptr);
  g_object_unref(stranger);
  return true;
}

}  // namespace vy::test
