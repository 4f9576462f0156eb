#pragma once

#include <functional>
#include <memory>

#include "tessel/async/task.h"

namespace quorix::mcp {

// Work done once for everyone who needs it while it runs (a sign-in, a new session): they
// wait for its end and share its outcome instead of starting it again.
class SharedAttempt {
 public:
  // Runs `work` unless an attempt is running, else waits for that one and raises what it
  // raised. An attempt dropped unfinished is taken up by one of those waiting for it.
  tessel::Task<void> run(std::function<tessel::Task<void>()> work);

  struct Attempt;

 private:
  std::weak_ptr<Attempt> running_;
};

}  // namespace quorix::mcp
