#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tessel/utils/object_ref.h"

namespace tessel::testing {

// The desktop's notification service (org.freedesktop.Notifications) as the test's own peer
// on the session bus: it records what it is asked to show and withdraw, and clicks a
// notification as a person would. It answers on the test's main loop.
class NotificationServer {
 public:
  struct Notice {
    uint32_t id;
    uint32_t replacesId;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
  };

  // Owns the service's name on a connection of its own, once another test's server gave it up.
  NotificationServer();
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;
  ~NotificationServer();

  const std::vector<Notice>& notices() const { return notices_; }
  const std::vector<uint32_t>& closed() const { return closed_; }
  // A click on the notification's body, which runs its default action.
  void click(uint32_t id);

 private:
  static void onMethodCall(GDBusConnection*, const char* sender, const char* path,
                           const char* interface, const char* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  void answer(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation);

  ObjectRef<GDBusConnection> connection_;
  guint registration_ = 0;
  uint32_t lastId_ = 0;
  std::vector<Notice> notices_;
  std::vector<uint32_t> closed_;
};

}  // namespace tessel::testing
