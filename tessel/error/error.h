#pragma once

#include <exception>
#include <string>

#include "tessel/error/stack_trace.h"

typedef struct _GError GError;

namespace tessel {

// The base of every failure the app raises. `what()` is the message text exactly as users
// and logs see it; the stack trace is taken where the error is constructed and made readable
// when first read.
class Error : public std::exception {
 public:
  explicit Error(std::string message);

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  // What happened in words a person reads, without the details only a developer needs; a
  // failure whose message carries such details says it shorter.
  virtual std::string plainMessage() const { return message_; }
  const std::string& stackTrace() const { return stackTrace_.text(); }

 private:
  std::string message_;
  StackTrace stackTrace_;
};

// Raised into work whose cancellable was cancelled.
class CancelledError : public Error {
 public:
  CancelledError() : Error("Cancelled") {}
};

// Takes ownership of `error` and throws it as a tessel::Error; does nothing for null.
void throwIfError(GError* error);

// The text and stack trace of any caught exception, for error blocks, logs and the zone.
struct ErrorReport {
  std::string text;
  std::string stackTrace;
};
ErrorReport describe(const std::exception_ptr& error);

// What a dialog, snack bar or error block tells a person about a caught exception: the plain
// message, never the trace, which belongs in the log.
std::string errorMessageOf(const std::exception_ptr& error);

}  // namespace tessel
