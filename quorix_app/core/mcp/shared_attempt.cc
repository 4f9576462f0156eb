#include "quorix_app/core/mcp/shared_attempt.h"

#include <glib.h>

#include <coroutine>
#include <exception>
#include <vector>

#include "tessel/utils/source_handle.h"

namespace quorix::mcp {
namespace {

class EndAwaiter;

}  // namespace

struct SharedAttempt::Attempt {
  bool ended = false;
  // Ended without an outcome: its work was dropped where it waited.
  bool dropped = false;
  std::exception_ptr failure;
  std::vector<EndAwaiter*> waiting;

  void end(std::exception_ptr endedWith, bool wasDropped);
};

namespace {

// Resumes its coroutine from the loop once the attempt ends; going away with the coroutine,
// it stops waiting.
class EndAwaiter {
 public:
  explicit EndAwaiter(std::shared_ptr<SharedAttempt::Attempt> attempt)
      : attempt_(std::move(attempt)) {}
  EndAwaiter(const EndAwaiter&) = delete;
  EndAwaiter& operator=(const EndAwaiter&) = delete;
  ~EndAwaiter() { std::erase(attempt_->waiting, this); }

  bool await_ready() const noexcept { return attempt_->ended; }
  void await_suspend(std::coroutine_handle<> awaiter) {
    awaiter_ = awaiter;
    attempt_->waiting.push_back(this);
  }
  // Whether the attempt came to an outcome; raises the failure it came to.
  bool await_resume() const {
    if (attempt_->failure) std::rethrow_exception(attempt_->failure);
    return !attempt_->dropped;
  }

  // The attempt's end may come from inside other work; resume from the loop, not from there.
  void wake() { resumption_ = tessel::SourceHandle(g_idle_add(&onIdle, this)); }

 private:
  static gboolean onIdle(gpointer self) {
    auto* waiter = static_cast<EndAwaiter*>(self);
    waiter->resumption_.release();
    waiter->awaiter_.resume();
    return G_SOURCE_REMOVE;
  }

  std::shared_ptr<SharedAttempt::Attempt> attempt_;
  std::coroutine_handle<> awaiter_;
  tessel::SourceHandle resumption_;
};

// Ends the attempt as dropped when the work's coroutine goes before its end.
class DropGuard {
 public:
  explicit DropGuard(std::shared_ptr<SharedAttempt::Attempt> attempt)
      : attempt_(std::move(attempt)) {}
  DropGuard(const DropGuard&) = delete;
  DropGuard& operator=(const DropGuard&) = delete;
  ~DropGuard() {
    if (!attempt_->ended) attempt_->end(nullptr, true);
  }

 private:
  std::shared_ptr<SharedAttempt::Attempt> attempt_;
};

}  // namespace

void SharedAttempt::Attempt::end(std::exception_ptr endedWith, bool wasDropped) {
  ended = true;
  dropped = wasDropped;
  failure = std::move(endedWith);
  for (EndAwaiter* waiter : waiting) waiter->wake();
}

tessel::Task<void> SharedAttempt::run(std::function<tessel::Task<void>()> work) {
  while (true) {
    std::shared_ptr<Attempt> running = running_.lock();
    if (!running || running->ended) break;
    if (co_await EndAwaiter(std::move(running))) co_return;
  }
  auto attempt = std::make_shared<Attempt>();
  running_ = attempt;
  const DropGuard guard(attempt);
  try {
    co_await work();
  } catch (...) {
    attempt->end(std::current_exception(), false);
    throw;
  }
  attempt->end(nullptr, false);
}

}  // namespace quorix::mcp
