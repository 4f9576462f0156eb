#pragma once

#include "quorix_app/engine/plugin_registry.h"

// Registers the native halves of the platform plug-ins with the engine, in a fixed order.
void fl_register_plugins(quorix::engine::PluginRegistry* registry);
