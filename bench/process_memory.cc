#include "bench/process_memory.h"

#include <fstream>
#include <string>

namespace quorix::bench {
namespace {

namespace fs = std::filesystem;

pid_t parentOf(const fs::path& process) {
  return static_cast<pid_t>(procField(process / "status", "PPid:"));
}

}  // namespace

long procField(const fs::path& file, std::string_view field) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  }
  return 0;
}

Memory memoryOfTree(pid_t pid) {
  const fs::path process = "/proc/" + std::to_string(pid);
  Memory total{procField(process / "status", "VmRSS:"), procField(process / "smaps_rollup", "Pss:"),
               procField(process / "status", "VmHWM:")};
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (parentOf(entry.path()) != pid) continue;
    const Memory child = memoryOfTree(std::stoi(name));
    total.residentKb += child.residentKb;
    total.proportionalKb += child.proportionalKb;
    total.peakResidentKb += child.peakResidentKb;
  }
  return total;
}

}  // namespace quorix::bench
