#pragma once

#include "tessel/platform/registrar.h"

// The Linux implementations of the platform services, each registered into the port
// registry by its plug-in's registration function.
namespace tessel::platform::gtk {

void registerAppSignalBridge(const Registrar& registrar);
void registerWindowManager(const Registrar& registrar);
void registerUrlOpener();
void registerClipboard();
void registerStandardDirs();

}  // namespace tessel::platform::gtk
