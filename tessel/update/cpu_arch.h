#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessel::update {

enum class CpuArch { amd64, arm64, arm };

std::string_view nameOf(CpuArch arch);

namespace cpu_arch {

// The processor of this machine, found by running "uname -m" on first use and kept once
// found; a failure is tried again at the next use.
CpuArch current();

// Runs `argv` (no shell) and reads its output as "uname -m" prints it. Fails with "Failed to
// run uname -m: " and the error output when it ends unsuccessfully.
CpuArch probe(const std::vector<std::string>& argv);

// The architecture a machine name stands for; fails with "Unsupported CPU architecture: ".
CpuArch fromMachineName(std::string_view machine);

}  // namespace cpu_arch
}  // namespace tessel::update
