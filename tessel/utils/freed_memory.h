#pragma once

#include "tessel/async/task.h"

namespace tessel {

// Hands the free pages the C library keeps for later allocations back to the system, on a
// worker. For after a large load: its temporaries (decrypted rows, decoding buffers) would
// otherwise stay counted against the app for as long as it runs.
Task<void> returnFreedMemory();

}  // namespace tessel
