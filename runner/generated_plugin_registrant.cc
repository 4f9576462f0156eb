/*
 * Connects the native side of each platform plug-in to the engine, each under the name its
 * registrar is looked up by.
 */
#include "generated_plugin_registrant.h"

#include "tessel/platform/linux/plugins.h"

void fl_register_plugins(quorix::engine::PluginRegistry* registry) {
  using namespace tessel::platform::gtk;
  // Each call fetches one named registrar from `registry` and passes it to that plug-in.
  registerFileSelector(registry->registrarFor("file_selector"));
  registerAppSignalBridge(registry->registrarFor("gtk_application_signal_bridge"));
  registerUrlOpener(registry->registrarFor("url_launcher"));
  registerWindowManager(registry->registrarFor("window_manager"));
  registerAudioPlayer(registry->registrarFor("audio_player"));
  registerDesktopNotifications(registry->registrarFor("desktop_notifications"));
}
