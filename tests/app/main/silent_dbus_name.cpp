// A test-only program: owns a name on the session bus and never answers a call made to it, as a
// service that hangs does (a Secret Service that never replies, a prompter nobody answers).
// Usage: vy_silent_dbus_name <bus name> <ready file>; the ready file appears once the name is
// owned.

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>

namespace {

GDBusMessage* swallow_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
  if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
    g_object_unref(message);
    return nullptr;  // dropped: no reply, ever
  }
  return message;
}

void on_acquired(GDBusConnection*, const gchar*, gpointer ready_file) {
  if (FILE* ready = std::fopen(static_cast<const char*>(ready_file), "w")) std::fclose(ready);
}

void on_lost(GDBusConnection*, const gchar* name, gpointer) {
  std::fprintf(stderr, "vy_silent_dbus_name: could not own %s\n", name);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vy_silent_dbus_name <bus name> <ready file>\n");
    return 2;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "vy_silent_dbus_name: %s\n", error->message);
    return 1;
  }
  g_dbus_connection_add_filter(bus, swallow_calls, nullptr, nullptr);
  g_bus_own_name_on_connection(bus, argv[1], G_BUS_NAME_OWNER_FLAGS_NONE, on_acquired, on_lost,
                               argv[2], nullptr);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
  return 0;
}
