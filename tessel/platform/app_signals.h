#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tessel::platform {

// What the desktop hands the running app: the command lines of later launches (and of
// the first) and the addresses of "open" requests.
struct AppSignal {
  enum class Kind { commandLine, open };
  Kind kind;
  std::vector<std::string> arguments;
};

// Signals that arrive before anyone listens are kept and delivered to the first listener.
class AppSignals {
 public:
  static constexpr const char* name = "application-signal bridge";
  using Listener = std::function<void(const AppSignal&)>;
  virtual ~AppSignals() = default;
  virtual void listen(Listener listener) = 0;
};

}  // namespace tessel::platform
