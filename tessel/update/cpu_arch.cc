/*
 * Names the processor this program runs on. probe runs a command without a shell (by default
 * "uname -m") and maps its trimmed output through an exact-match table, and current caches the
 * first successful answer.
 */
#include "tessel/update/cpu_arch.h"

#include <glib.h>

#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "tessel/error/error.h"

namespace tessel::update {
namespace {

// Matching is exact and case-sensitive, so fromMachineName rejects any other name, such as "i686"
// or "riscv64".
constexpr std::array<std::pair<std::string_view, CpuArch>, 18> kMachineNames{{
    {"x86_64", CpuArch::amd64},
    {"amd64", CpuArch::amd64},
    {"arm64", CpuArch::arm64},
    {"aarch64", CpuArch::arm64},
    {"armv8", CpuArch::arm64},
    {"armv8a", CpuArch::arm64},
    {"arm64-v8a", CpuArch::arm64},
    {"arm64e", CpuArch::arm64},
    {"arm", CpuArch::arm},
    {"armv7", CpuArch::arm},
    {"armv7a", CpuArch::arm},
    {"armv7l", CpuArch::arm},
    {"armv6", CpuArch::arm},
    {"armv6l", CpuArch::arm},
    {"armeabi", CpuArch::arm},
    {"armeabi-v7a", CpuArch::arm},
    {"armv5", CpuArch::arm},
    {"armv5te", CpuArch::arm},
}};

struct GFreeDeleter {
  void operator()(void* pointer) const { g_free(pointer); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

}  // namespace

std::string_view nameOf(CpuArch arch) {
  switch (arch) {
    case CpuArch::amd64:
      return "amd64";
    case CpuArch::arm64:
      return "arm64";
    case CpuArch::arm:
      return "arm";
  }
  // Reached only for a value outside the three enumerators.
  return "";
}

namespace cpu_arch {

CpuArch fromMachineName(std::string_view machine) {
  for (const auto& [name, arch] : kMachineNames) {
    if (name == machine) return arch;
  }
  throw Error("Unsupported CPU architecture: " + std::string(machine));
}

// argv is copied into a null-terminated array of pointers into the caller's strings, which must
// outlive the call; the const_cast only fits g_spawn_sync's parameter type. G_SPAWN_SEARCH_PATH
// looks the program up in PATH.
CpuArch probe(const std::vector<std::string>& argv) {
  std::vector<gchar*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<gchar*>(arg.c_str()));
  args.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  // Quick and needed before anything else of the check can run, so it runs in place.
  const gboolean started = g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                        nullptr, &out, &err, &status, &error);
  // Taking ownership right after the spawn frees both outputs on every later return and throw.
  const GText output(out), errorOutput(err);
  if (!started) {
    const std::string message = error->message;
    g_error_free(error);
    throw Error("Failed to run uname -m: " + message);
  }
  // A nonzero exit or a signal throws, with the error output's text.
  if (!g_spawn_check_wait_status(status, nullptr)) {
    throw Error("Failed to run uname -m: " + std::string(errorOutput ? errorOutput.get() : ""));
  }
  // g_strstrip trims the trailing newline in place, so "x86_64\n" matches "x86_64".
  return fromMachineName(output ? g_strstrip(output.get()) : "");
}

CpuArch current() {
  static std::optional<CpuArch> found;
  if (!found) found = probe({"uname", "-m"});
  return *found;
}

}  // namespace cpu_arch
}  // namespace tessel::update
