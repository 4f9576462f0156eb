/*
 * Turns an uncaught exception into a report through describe and prints its text and stack trace.
 */
#include "tessel/async/spawn.h"

#include "tessel/error/error.h"
#include "tessel/log/print.h"

namespace tessel {

void reportUncaught(const std::exception_ptr& error) {
  const ErrorReport report = describe(error);
  print("[ZONE] " + report.text + "\n" + report.stackTrace);
}

}  // namespace tessel
