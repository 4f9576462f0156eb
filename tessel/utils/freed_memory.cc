/*
 * Trims the C heap on a worker and caps malloc arenas at two.
 */
#include "tessel/utils/freed_memory.h"

#include <malloc.h>

#include "tessel/async/worker.h"

namespace tessel {

Task<void> returnFreedMemory() {
  co_await onWorker([] { malloc_trim(0); });
}

void shareHeapsAmongThreads() { mallopt(M_ARENA_MAX, 2); }

}  // namespace tessel
