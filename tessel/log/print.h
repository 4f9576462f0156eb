#pragma once

#include <string_view>

namespace tessel {

// Writes one line to standard output, unchanged, as the app's print hook does.
void print(std::string_view line);

struct BuildMode {
#ifdef NDEBUG
  static constexpr bool isDebug = false;
#else
  static constexpr bool isDebug = true;
#endif
};

// Prints only in debug builds.
inline void dprint(std::string_view line) {
  if constexpr (BuildMode::isDebug) print(line);
}

}  // namespace tessel
