#include "generated_plugin_registrant.h"

#include "tessel/platform/linux/plugins.h"

void fl_register_plugins(quorix::engine::PluginRegistry* registry) {
  using namespace tessel::platform::gtk;
  registerAppSignalBridge(registry->registrarFor("gtk_application_signal_bridge"));
  registerUrlOpener();
  registerWindowManager(registry->registrarFor("window_manager"));
}
