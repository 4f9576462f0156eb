#pragma once

#include <string>

namespace tessel::platform {

// A message shown by the desktop outside the window. A newer one with the same id replaces
// the older; a click runs the application action `action` (such as "app.show-chat") with
// `target` as its text parameter.
struct DesktopNotification {
  std::string id;
  std::string title;
  std::string body;
  std::string action;
  std::string target;
};

class DesktopNotifications {
 public:
  static constexpr const char* name = "desktop notifications";
  virtual ~DesktopNotifications() = default;
  // Whether the app's window has the focus, so the person is looking at it.
  virtual bool windowActive() = 0;
  virtual void send(const DesktopNotification& notification) = 0;
  virtual void withdraw(const std::string& id) = 0;
};

}  // namespace tessel::platform
