#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessel {

// The calling thread's stack, taken as bare program counters because most errors (a failed
// request, cancelled work) are never read. Its text is made when first asked for: one frame
// per line, the qualified function name first, then its source position when the module
// carries line tables. Copies share one capture and one text.
class StackTrace {
 public:
  // Leaves out the first `skip` frames above the caller (the capturing code itself).
  static StackTrace capture(int skip = 0);

  const std::string& text() const;

 private:
  struct Frames;
  explicit StackTrace(std::vector<uintptr_t> programCounters);

  std::shared_ptr<Frames> frames_;
};

}  // namespace tessel
