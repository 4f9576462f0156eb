#pragma once

#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "tessel/error/error.h"

namespace tessel::platform {

// The registry core asks for platform services. The runner's plug-ins register the Linux
// implementations; tests register fakes.
class Ports {
 public:
  template <class Port>
  static void provide(std::shared_ptr<Port> implementation) {
    entries()[typeid(Port)] = std::move(implementation);
  }

  template <class Port>
  static Port& get() {
    const auto found = entries().find(typeid(Port));
    if (found == entries().end()) throw Error(std::string("No platform service for ") + Port::name);
    return *static_cast<Port*>(found->second.get());
  }

  template <class Port>
  static bool has() {
    return entries().contains(typeid(Port));
  }

  template <class Port>
  static void remove() {
    entries().erase(typeid(Port));
  }

 private:
  static std::unordered_map<std::type_index, std::shared_ptr<void>>& entries();
};

}  // namespace tessel::platform
