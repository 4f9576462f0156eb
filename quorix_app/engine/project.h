#pragma once

#include <string>
#include <vector>

namespace quorix::engine {

// What the engine runs: the application code with its entry-point arguments.
struct Project {
  std::vector<std::string> entrypointArguments;
};

}  // namespace quorix::engine
