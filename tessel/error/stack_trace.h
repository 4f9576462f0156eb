#pragma once

#include <string>

namespace tessel {

// The calling thread's stack as readable text: one frame per line, function name first,
// then its source position when debug information is present. The first `skip` frames
// (the capturing code itself) are left out.
std::string captureStackTrace(int skip = 0);

}  // namespace tessel
