#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorix::bench {

struct Memory {
  long residentKb = 0;
  // Shared pages divided among the processes that map them, so libraries count once.
  long proportionalKb = 0;
  // The most each process ever held resident, summed.
  long peakResidentKb = 0;
};

struct ProcessMemory {
  pid_t pid = 0;
  // The kernel's short name of the process ("WebKitWebProces").
  std::string name;
  Memory memory;
};

// A field of a /proc file such as "VmRSS:", in kilobytes.
long procField(const std::filesystem::path& file, std::string_view field);

// Process `pid` and every process below it, each with its own memory, `pid` first.
std::vector<ProcessMemory> memoryByProcess(pid_t pid);

// The memory of process `pid` and of every process below it.
Memory memoryOfTree(pid_t pid);

}  // namespace quorix::bench
