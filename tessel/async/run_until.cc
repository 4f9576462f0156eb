#include "tessel/async/run_until.h"

#include <glib.h>

namespace tessel::detail {

bool iterateUntil(const bool& done, std::chrono::milliseconds timeout) {
  GMainContext* context = g_main_context_get_thread_default();
  bool timedOut = false;
  // A source of its own so a blocking iteration wakes up at the deadline.
  const guint deadline = g_timeout_add(
      static_cast<guint>(timeout.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timedOut);
  while (!done && !timedOut) g_main_context_iteration(context, TRUE);
  if (!timedOut) g_source_remove(deadline);
  return done;
}

}  // namespace tessel::detail
