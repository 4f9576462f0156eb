#pragma once

#include "tessel/platform/registrar.h"

// The Linux implementations of the platform services, each registered into the port
// registry by its plug-in's registration function.
namespace tessel::platform::gtk {

void registerFileSelector(const Registrar& registrar);
void registerAppSignalBridge(const Registrar& registrar);
void registerWindowManager(const Registrar& registrar);
void registerAudioPlayer(const Registrar& registrar);
void registerUrlOpener(const Registrar& registrar);
void registerDesktopNotifications(const Registrar& registrar);
void registerClipboard();
void registerStandardDirs();

}  // namespace tessel::platform::gtk
