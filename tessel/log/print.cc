/*
 * Writes the line and a line break, then flushes at once.
 */
#include "tessel/log/print.h"

#include <cstdio>

namespace tessel {

void print(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace tessel
