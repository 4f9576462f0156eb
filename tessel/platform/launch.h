#pragma once

#include <string>

#include "tessel/async/task.h"

namespace tessel::platform {

// Opens `url` in its default handler; whether it was handed over. An empty text or a
// failure of the desktop gives false; a failure is only logged.
Task<bool> launch(std::string url);
// Opens the local file `path` in its default application; whether it was handed over.
Task<bool> launchFile(std::string path);

}  // namespace tessel::platform
