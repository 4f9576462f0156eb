#include "tessel/error/stack_trace.h"

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tessel {

struct StackTrace::Frames {
  std::vector<uintptr_t> programCounters;
  std::once_flag described;
  std::string text;
};

namespace {

constexpr int maxFrames = 128;

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

std::string hex(uintptr_t address) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%zx", static_cast<size_t>(address));
  return text;
}

// Debug information is read only from the mapped files themselves: the standard lookup
// would also ask a debuginfod server named in the environment, over the network.
int noSeparateDebugInfo(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*,
                        GElf_Word, char**) {
  return -1;
}

const Dwfl_Callbacks ownProcess = {
    .find_elf = dwfl_linux_proc_find_elf,
    .find_debuginfo = noSeparateDebugInfo,
    .section_address = nullptr,
    .debuginfo_path = nullptr,
};

using Session = std::unique_ptr<Dwfl, decltype(&dwfl_end)>;

// The modules mapped into this process, opened afresh for one trace and closed after it:
// a reader kept for the process would hold the debug information it ever read.
Session openOwnProcess() {
  Session session(dwfl_begin(&ownProcess), &dwfl_end);
  if (session && (dwfl_linux_proc_report(session.get(), getpid()) != 0 ||
                  dwfl_report_end(session.get(), nullptr, nullptr) != 0)) {
    session.reset();
  }
  return session;
}

std::string position(const char* file, Dwarf_Word line) {
  return std::string(file) + ":" + std::to_string(line);
}

// Where each function inlined at `address` was called from, innermost first.
void appendCallSites(Dwarf_Die* unit, Dwarf_Addr address, std::vector<std::string>& positions) {
  Dwarf_Files* files = nullptr;
  size_t fileCount = 0;
  Dwarf_Die* scopes = nullptr;
  const int scopeCount = dwarf_getscopes(unit, address, &scopes);
  std::unique_ptr<Dwarf_Die, decltype(&std::free)> owned(scopes, &std::free);
  if (scopeCount <= 0 || dwarf_getsrcfiles(unit, &files, &fileCount) != 0) return;
  for (int scope = 0; scope < scopeCount; ++scope) {
    if (dwarf_tag(&scopes[scope]) != DW_TAG_inlined_subroutine) continue;
    Dwarf_Attribute attribute;
    Dwarf_Word fileIndex = 0;
    Dwarf_Word line = 0;
    if (dwarf_formudata(dwarf_attr(&scopes[scope], DW_AT_call_file, &attribute), &fileIndex) != 0 ||
        dwarf_formudata(dwarf_attr(&scopes[scope], DW_AT_call_line, &attribute), &line) != 0) {
      continue;
    }
    if (const char* file = dwarf_filesrc(files, fileIndex, nullptr, nullptr)) {
      positions.push_back(position(file, line));
    }
  }
}

// The source positions of `pc`: its line, then the calls of the functions inlined there.
// Found through the compile unit whose ranges hold it, walking the units because clang
// writes no address index (.debug_aranges) to look the unit up in.
std::vector<std::string> sourcePositions(Dwfl_Module* module, uintptr_t pc) {
  std::vector<std::string> positions;
  Dwarf_Addr bias = 0;
  Dwarf* dwarf = dwfl_module_getdwarf(module, &bias);
  if (!dwarf) return positions;
  const Dwarf_Addr address = pc - bias;
  Dwarf_Off offset = 0;
  Dwarf_Off next = 0;
  size_t headerSize = 0;
  for (; dwarf_nextcu(dwarf, offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0;
       offset = next) {
    Dwarf_Die unit;
    if (!dwarf_offdie(dwarf, offset + headerSize, &unit) || dwarf_haspc(&unit, address) <= 0) {
      continue;
    }
    Dwarf_Line* row = dwarf_getsrc_die(&unit, address);
    const char* file = row ? dwarf_linesrc(row, nullptr, nullptr) : nullptr;
    int line = 0;
    if (!file || dwarf_lineno(row, &line) != 0) continue;
    positions.push_back(position(file, static_cast<Dwarf_Word>(line)));
    appendCallSites(&unit, address, positions);
    break;
  }
  return positions;
}

// One line per frame, and one more per function inlined into it, all under its name.
void appendFrame(Dwfl* session, uintptr_t pc, int& frame, std::string& text) {
  Dwfl_Module* module = session ? dwfl_addrmodule(session, pc) : nullptr;
  std::string name = hex(pc);
  std::vector<std::string> positions;
  if (module) {
    // The symbol table's name is the qualified one ("ns::Type::method").
    GElf_Off offset = 0;
    GElf_Sym symbol;
    if (const char* symbolName =
            dwfl_module_addrinfo(module, pc, &offset, &symbol, nullptr, nullptr, nullptr)) {
      name = demangle(symbolName);
    }
    positions = sourcePositions(module, pc);
  }
  if (positions.empty()) positions.emplace_back();
  for (const std::string& where : positions) {
    text += "#" + std::to_string(frame++) + "  " + name;
    if (!where.empty()) text += " (" + where + ")";
    text += '\n';
  }
}

std::string describe(const std::vector<uintptr_t>& programCounters) {
  // One reader at a time: each holds the debug information it reads until it closes.
  static std::mutex reading;
  std::lock_guard lock(reading);
  const Session session = openOwnProcess();
  std::string text;
  int frame = 0;
  for (const uintptr_t pc : programCounters) appendFrame(session.get(), pc, frame, text);
  return text;
}

}  // namespace

StackTrace::StackTrace(std::vector<uintptr_t> programCounters)
    : frames_(std::make_shared<Frames>()) {
  frames_->programCounters = std::move(programCounters);
}

// Not inlined, so that its return address marks the caller's frame.
[[gnu::noinline]] StackTrace StackTrace::capture(int skip) {
  std::array<void*, maxFrames> addresses;
  const int taken = backtrace(addresses.data(), maxFrames);
  // Frames are counted from the caller's, found by its return address rather than by
  // position: a sanitizer's wrapper of backtrace() adds a frame of its own on top.
  const auto end = addresses.begin() + std::max(taken, 0);
  const auto caller = std::find(addresses.begin(), end, __builtin_return_address(0));
  const int callerFrame = caller != end ? static_cast<int>(caller - addresses.begin()) : 1;
  std::vector<uintptr_t> programCounters;
  // Return addresses point after their call; one byte back lies inside it, on its line.
  for (int frame = callerFrame + skip; frame < taken; ++frame) {
    programCounters.push_back(reinterpret_cast<uintptr_t>(addresses[frame]) - 1);
  }
  return StackTrace(std::move(programCounters));
}

const std::string& StackTrace::text() const {
  std::call_once(frames_->described,
                 [this] { frames_->text = describe(frames_->programCounters); });
  return frames_->text;
}

}  // namespace tessel
