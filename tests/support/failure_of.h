#pragma once

#include <string>

#include "tessel/async/run_until.h"
#include "tessel/error/error.h"

namespace tessel::testing {

// The message `task` fails with, or "no failure".
template <class T>
std::string failureOf(Task<T> task) {
  try {
    runUntil(std::move(task));
    return "no failure";
  } catch (const Error& error) {
    return error.what();
  }
}

}  // namespace tessel::testing
