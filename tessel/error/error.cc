/*
 * Turns GLib failures into thrown tessel errors, and turns any caught exception back into text:
 * the full message and trace for logs, or the plain message for people.
 */
#include "tessel/error/error.h"

#include <gio/gio.h>

namespace tessel {

Error::Error(std::string message)
    : message_(std::move(message)), stackTrace_(StackTrace::capture(1)) {}

void throwIfError(GError* error) {
  if (!error) return;
  // Both the match and the copy of the message must happen before the free, because neither can be
  // read after it.
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  std::string message = error->message;
  g_error_free(error);
  if (cancelled) throw CancelledError();
  throw Error(std::move(message));
}

ErrorReport describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Error& e) {
    return {e.message(), e.stackTrace()};
  } catch (const std::exception& e) {
    return {e.what(), {}};
  } catch (...) {
    return {"Unknown error", {}};
  }
}

std::string errorMessageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Error& e) {
    return e.plainMessage();
  } catch (...) {
    return describe(error).text;
  }
}

}  // namespace tessel
