#pragma once

#include "tessel/async/task.h"

namespace tessel {

// Hands the free pages the C library keeps for later allocations back to the system, on a
// worker. For after a large load: its temporaries (decrypted rows, decoding buffers) would
// otherwise stay counted against the app for as long as it runs.
Task<void> returnFreedMemory();

// Lets the threads started from now on allocate from two heaps: the main thread's and one
// they share. By default the C library makes up to eight per core, one per busy thread, and
// each keeps the pages that freed memory leaves partly used: 7 MB of them after a store of
// 10,000 chats has loaded. Call at start, before the workers run.
void shareHeapsAmongThreads();

}  // namespace tessel
