#include "tessel/error/stack_trace.h"

#include <backtrace.h>
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tessel {
namespace {

backtrace_state* state() {
  // Created once for the process, as the unwinder requires; threaded so workers can use it.
  static backtrace_state* const instance = backtrace_create_state(nullptr, 1, nullptr, nullptr);
  return instance;
}

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

struct Collector {
  std::string text;
  int frame = 0;
};

// The symbol table's name is the qualified one ("ns::Type::method"), where debug
// information names only the function itself.
std::string symbolName(uintptr_t pc) {
  std::string name;
  backtrace_syminfo(
      state(), pc,
      [](void* data, uintptr_t, const char* symbol, uintptr_t, uintptr_t) {
        if (symbol) *static_cast<std::string*>(data) = demangle(symbol);
      },
      nullptr, &name);
  return name;
}

int appendFrame(void* data, uintptr_t pc, const char* file, int line, const char* function) {
  auto* out = static_cast<Collector*>(data);
  std::string name = symbolName(pc);
  if (name.empty() && function) name = demangle(function);
  if (name.empty()) {
    char address[32];
    std::snprintf(address, sizeof address, "0x%zx", static_cast<size_t>(pc));
    name = address;
  }
  out->text += "#" + std::to_string(out->frame++) + "  " + name;
  if (file) out->text += " (" + std::string(file) + ":" + std::to_string(line) + ")";
  out->text += '\n';
  return 0;
}

}  // namespace

std::string captureStackTrace(int skip) {
  Collector collector;
  // One more frame for this function itself.
  backtrace_full(state(), skip + 1, appendFrame, nullptr, &collector);
  return collector.text;
}

}  // namespace tessel
