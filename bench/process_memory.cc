/*
 * Reads per-process memory from /proc for a process and every descendant. Descendants are found by
 * scanning all numeric /proc entries for a matching PPid and recursing, so parents are listed
 * before their children. memoryOfTree sums the three fields.
 */
#include "bench/process_memory.h"

#include <fstream>
#include <string>

namespace quorix::bench {
namespace {

namespace fs = std::filesystem;

pid_t parentOf(const fs::path& process) {
  return static_cast<pid_t>(procField(process / "status", "PPid:"));
}

void addTree(pid_t pid, std::vector<ProcessMemory>& processes) {
  const fs::path process = "/proc/" + std::to_string(pid);
  std::string name;
  std::getline(std::ifstream(process / "comm"), name);
  processes.push_back(
      {pid,
       name,
       {procField(process / "status", "VmRSS:"), procField(process / "smaps_rollup", "Pss:"),
        procField(process / "status", "VmHWM:")}});
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string child = entry.path().filename();
    // Only numeric names are processes, and stoi would throw on names such as "self".
    if (child.find_first_not_of("0123456789") != std::string::npos) continue;
    if (parentOf(entry.path()) == pid) addTree(std::stoi(child), processes);
  }
}

}  // namespace

long procField(const fs::path& file, std::string_view field) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    // stol skips the spaces and stops at " kB", so "VmRSS:   2048 kB" gives 2048.
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  }
  // A missing file or field, as for a process that exited mid-scan, counts as 0.
  return 0;
}

std::vector<ProcessMemory> memoryByProcess(pid_t pid) {
  std::vector<ProcessMemory> processes;
  addTree(pid, processes);
  return processes;
}

Memory memoryOfTree(pid_t pid) {
  Memory total;
  for (const ProcessMemory& process : memoryByProcess(pid)) {
    total.residentKb += process.memory.residentKb;
    total.proportionalKb += process.memory.proportionalKb;
    total.peakResidentKb += process.memory.peakResidentKb;
  }
  return total;
}

}  // namespace quorix::bench
