/*
 * Sends desktop notifications through GNotification under the application registered on the
 * session bus and tells whether the app's window has focus. Each notification carries a title, a
 * body and a default action with a string target, and is keyed by an id that lets a later send or
 * withdraw reach it. The implementation is registered into the port registry.
 */
#include <gtk/gtk.h>

#include <memory>

#include "tessel/platform/desktop_notifications.h"
#include "tessel/platform/linux/plugins.h"
#include "tessel/platform/ports.h"
#include "tessel/utils/object_ref.h"

namespace tessel::platform::gtk {
namespace {

// GNotification, which reaches the desktop's notification service (or the portal) under
// the application's id; the application must be registered on the session bus.
class GioDesktopNotifications : public DesktopNotifications {
 public:
  GioDesktopNotifications(GApplication* application, GtkWindow* window)
      : application_(application), window_(window) {}

  // gtk_window_is_active is true when the toplevel holds the keyboard focus.
  bool windowActive() override { return gtk_window_is_active(window_); }

  void send(const DesktopNotification& notification) override {
    const auto shown =
        ObjectRef<GNotification>::adopt(g_notification_new(notification.title.c_str()));
    g_notification_set_body(shown.get(), notification.body.c_str());
    // A click on the notification activates the named action with the target wrapped as a string
    // variant; GIO requires the action name to carry the "app." prefix.
    g_notification_set_default_action_and_target_value(
        shown.get(), notification.action.c_str(),
        g_variant_new_string(notification.target.c_str()));
    // Sending again under the same id replaces the earlier notification.
    g_application_send_notification(application_, notification.id.c_str(), shown.get());
  }

  void withdraw(const std::string& id) override {
    g_application_withdraw_notification(application_, id.c_str());
  }

 private:
  GApplication* application_;
  GtkWindow* window_;
};

}  // namespace

// The window and application both come from the registered view's toplevel, so the view must
// already sit in a window that belongs to an application.
void registerDesktopNotifications(const Registrar& registrar) {
  Ports::provide<DesktopNotifications>(
      std::make_shared<GioDesktopNotifications>(registrar.application(), registrar.window()));
}

}  // namespace tessel::platform::gtk
