/*
 * Plays the desktop notification service on a session-bus connection of its own. The constructor
 * connects and exports one object built from the introspection XML, with a vtable that routes
 * every method call to answer(). It then asks for the well-known name and blocks until it owns it.
 * answer() records Notify calls in notices_ and CloseNotification calls in closed_, replies, and
 * emits NotificationClosed, while click() emits ActionInvoked. The destructor unregisters the
 * object and closes the connection, which frees the name for the next server.
 */
#include "support/notification_server.h"

#include <chrono>
#include <memory>
#include <stdexcept>

#include "support/wait_until.h"

namespace tessel::testing {
namespace {

constexpr const char* serviceName = "org.freedesktop.Notifications";
constexpr const char* objectPath = "/org/freedesktop/Notifications";

// Only node->interfaces[0] is exported, so this interface must stay the first in the XML.
constexpr const char* introspection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg direction="in" type="s" name="app_name"/>
      <arg direction="in" type="u" name="replaces_id"/>
      <arg direction="in" type="s" name="app_icon"/>
      <arg direction="in" type="s" name="summary"/>
      <arg direction="in" type="s" name="body"/>
      <arg direction="in" type="as" name="actions"/>
      <arg direction="in" type="a{sv}" name="hints"/>
      <arg direction="in" type="i" name="expire_timeout"/>
      <arg direction="out" type="u" name="id"/>
    </method>
    <method name="CloseNotification">
      <arg direction="in" type="u" name="id"/>
    </method>
    <method name="GetCapabilities">
      <arg direction="out" type="as" name="capabilities"/>
    </method>
    <method name="GetServerInformation">
      <arg direction="out" type="s" name="name"/>
      <arg direction="out" type="s" name="vendor"/>
      <arg direction="out" type="s" name="version"/>
      <arg direction="out" type="s" name="spec_version"/>
    </method>
    <signal name="NotificationClosed">
      <arg type="u" name="id"/>
      <arg type="u" name="reason"/>
    </signal>
    <signal name="ActionInvoked">
      <arg type="u" name="id"/>
      <arg type="s" name="action_key"/>
    </signal>
  </interface>
</node>)";

// The reason the desktop notification protocol's NotificationClosed gives for a notification the
// app closed.
constexpr uint32_t closedByCall = 3;

// The unique name of the connection that owns `name`, empty when none does.
std::string ownerOf(GDBusConnection* connection, const char* name) {
  // GetNameOwner fails when the name has no owner. The error is discarded, so a null reply means
  // "no owner".
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetNameOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, nullptr);
  if (!reply) return {};
  const char* owner = nullptr;
  // "&s" borrows the string from the reply, so it is copied into result before the reply is
  // unreffed.
  g_variant_get(reply, "(&s)", &owner);
  std::string result = owner;
  g_variant_unref(reply);
  return result;
}

// Takes ownership of `error` and frees it before throwing, so setup errors reach the test as
// exceptions.
void failOn(GError* error, const char* what) {
  if (!error) return;
  const std::string message = error->message;
  g_error_free(error);
  throw std::runtime_error(std::string(what) + ": " + message);
}

}  // namespace

NotificationServer::NotificationServer() {
  GError* error = nullptr;
  // Resolving the address and opening a new connection, rather than taking the process's shared
  // bus connection, lets the destructor close it and drop the name without touching other users of
  // the bus.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  failOn(error, "No session bus");
  // MESSAGE_BUS_CONNECTION makes the connection register with the bus and get the unique name that
  // self compares against below.
  connection_ = ObjectRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error));
  g_free(address);
  failOn(error, "Cannot connect to the session bus");

  const std::unique_ptr<GDBusNodeInfo, decltype(&g_dbus_node_info_unref)> node(
      g_dbus_node_info_new_for_xml(introspection, nullptr), &g_dbus_node_info_unref);
  // Static because GDBus keeps the vtable pointer for as long as the object is registered. Only
  // method calls are handled; there are no property handlers.
  static const GDBusInterfaceVTable vtable{&NotificationServer::onMethodCall, nullptr, nullptr, {}};
  registration_ = g_dbus_connection_register_object(
      connection_.get(), objectPath, node->interfaces[0], &vtable, this, nullptr, &error);
  failOn(error, "Cannot export the notification service");

  // Tests running side by side on one session bus take turns: the name is queued for and
  // waited for, so that no test's notifications reach another's server.
  GVariant* reply = g_dbus_connection_call_sync(
      connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", serviceName, 0u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  failOn(error, "Cannot ask for the notification service's name");
  // The RequestName result code is not read; ownership is confirmed by polling GetNameOwner
  // instead.
  g_variant_unref(reply);
  const std::string self = g_dbus_connection_get_unique_name(connection_.get());
  // Polls GetNameOwner until this connection's unique name owns the service, for up to 60 seconds.
  waitUntil([&] { return ownerOf(connection_.get(), serviceName) == self; },
            std::chrono::seconds(60));
}

NotificationServer::~NotificationServer() {
  g_dbus_connection_unregister_object(connection_.get(), registration_);
  // Closing gives the name back for the next test.
  g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
}

void NotificationServer::click(uint32_t id) {
  // Broadcast with no destination. "default" is the action key, and the id is not checked against
  // notices_.
  g_dbus_connection_emit_signal(connection_.get(), nullptr, objectPath, serviceName,
                                "ActionInvoked", g_variant_new("(us)", id, "default"), nullptr);
}

void NotificationServer::onMethodCall(GDBusConnection*, const char*, const char*, const char*,
                                      const char* method, GVariant* parameters,
                                      GDBusMethodInvocation* invocation, gpointer self) {
  // Static trampoline: `self` is the `this` given at registration.
  static_cast<NotificationServer*>(self)->answer(method, parameters, invocation);
}

void NotificationServer::answer(const std::string& method, GVariant* parameters,
                                GDBusMethodInvocation* invocation) {
  if (method == "Notify") {
    const char* summary = nullptr;
    const char* body = nullptr;
    guint32 replacesId = 0;
    GVariantIter* actions = nullptr;
    // App name, icon, hints and timeout are skipped with nullptr. "as" yields an iterator that
    // must be freed, which happens below.
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", nullptr, &replacesId, nullptr, &summary,
                  &body, &actions, nullptr, nullptr);
    // A replacesId of 0 gets a fresh id: the first such notice gets 1 and the next gets 2. A
    // replacesId of 7 keeps id 7 and leaves lastId_ unchanged.
    Notice notice{.id = replacesId ? replacesId : ++lastId_,
                  .replacesId = replacesId,
                  .summary = summary,
                  .body = body};
    const char* action = nullptr;
    while (g_variant_iter_next(actions, "&s", &action)) notice.actions.emplace_back(action);
    g_variant_iter_free(actions);
    // A replacement is appended as a new notice; the earlier entry stays in notices_.
    notices_.push_back(notice);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", notice.id));
  } else if (method == "CloseNotification") {
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    // Any id is recorded, whether or not it was ever shown.
    closed_.push_back(id);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    g_dbus_connection_emit_signal(connection_.get(), nullptr, objectPath, serviceName,
                                  "NotificationClosed", g_variant_new("(uu)", id, closedByCall),
                                  nullptr);
  } else if (method == "GetCapabilities") {
    // The array is null-terminated because "^as" reads until nullptr.
    const char* capabilities[] = {"actions", "body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
  } else if (method == "GetServerInformation") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(ssss)", "test notifications", "quorix", "1", "1.2"));
  }
}

}  // namespace tessel::testing
