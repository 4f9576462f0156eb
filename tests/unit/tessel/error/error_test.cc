#include <gio/gio.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "tessel/error/error.h"

namespace tessel {
namespace {

[[noreturn]] __attribute__((noinline)) void raiseFromNamedFunction() {
  throw Error("Failed to init SecureStore");
}

TEST(Error, CarriesItsMessageAndWhereItWasRaised) {
  try {
    raiseFromNamedFunction();
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Failed to init SecureStore");
    const std::string& trace = error.stackTrace();
    EXPECT_TRUE(trace.starts_with("#0  tessel::(anonymous namespace)::raiseFromNamedFunction() ("))
        << trace;
    EXPECT_NE(trace.find("error_test.cc:"), std::string::npos) << trace;
  }
}

TEST(Error, CopiesShareOneTraceReadOnAnyThread) {
  try {
    raiseFromNamedFunction();
  } catch (const Error& error) {
    const Error copy = error;
    std::string readElsewhere;
    std::thread worker([&copy, &readElsewhere] { readElsewhere = copy.stackTrace(); });
    const std::string& readHere = error.stackTrace();
    worker.join();
    EXPECT_EQ(readElsewhere, readHere);
    EXPECT_EQ(&copy.stackTrace(), &readHere);
  }
}

TEST(Error, DescribesEveryKindOfException) {
  const auto report = [](auto raise) {
    try {
      raise();
    } catch (...) {
      return describe(std::current_exception());
    }
    return ErrorReport{};
  };
  EXPECT_EQ(report([] { raiseFromNamedFunction(); }).text, "Failed to init SecureStore");
  EXPECT_FALSE(report([] { raiseFromNamedFunction(); }).stackTrace.empty());
  EXPECT_EQ(report([] { throw std::runtime_error("plain"); }).text, "plain");
  EXPECT_EQ(report([] { throw 7; }).text, "Unknown error");
}

TEST(Error, GErrorsBecomeErrorsAndCancellationIsItsOwnKind) {
  EXPECT_NO_THROW(throwIfError(nullptr));
  try {
    throwIfError(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such file"));
    FAIL();
  } catch (const CancelledError&) {
    FAIL() << "not a cancellation";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "No such file");
  }
  EXPECT_THROW(throwIfError(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "x")),
               CancelledError);
}

}  // namespace
}  // namespace tessel
