#pragma once

#include <glib.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tessel {

namespace detail {

// Queues `job` on the shared worker pool.
void runOnWorkerPool(std::function<void()> job);

// What a worker job and its awaiter share. The awaiter may be destroyed before the job ends
// (its coroutine was dropped); `awaiter` is then cleared and the result is thrown away.
template <class R>
struct WorkerJob {
  std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
  std::exception_ptr error;
  std::coroutine_handle<> awaiter;
  GMainContext* context = nullptr;

  ~WorkerJob() {
    if (context) g_main_context_unref(context);
  }
};

template <class R>
gboolean resumeOnLoop(gpointer data) {
  auto* job = static_cast<std::shared_ptr<WorkerJob<R>>*>(data);
  if ((*job)->awaiter) std::exchange((*job)->awaiter, {}).resume();
  return G_SOURCE_REMOVE;
}

template <class R>
void dropJob(gpointer data) {
  delete static_cast<std::shared_ptr<WorkerJob<R>>*>(data);
}

template <class Fn>
class WorkerAwaiter {
 public:
  using Result = std::invoke_result_t<Fn&>;

  explicit WorkerAwaiter(Fn fn) : fn_(std::move(fn)) {}
  WorkerAwaiter(const WorkerAwaiter&) = delete;
  WorkerAwaiter& operator=(const WorkerAwaiter&) = delete;
  ~WorkerAwaiter() {
    if (job_) job_->awaiter = {};
  }

  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> awaiter) {
    job_ = std::make_shared<WorkerJob<Result>>();
    job_->awaiter = awaiter;
    job_->context = g_main_context_ref_thread_default();
    runOnWorkerPool([job = job_, fn = std::move(fn_)]() mutable {
      try {
        if constexpr (std::is_void_v<Result>) {
          fn();
          job->result = true;
        } else {
          job->result.emplace(fn());
        }
      } catch (...) {
        job->error = std::current_exception();
      }
      // An idle source, not g_main_context_invoke: that would run the continuation right
      // here on the worker whenever the main thread happens not to hold the context.
      GMainContext* context = job->context;
      GSource* source = g_idle_source_new();
      g_source_set_callback(source, &resumeOnLoop<Result>,
                            new std::shared_ptr<WorkerJob<Result>>(std::move(job)), &dropJob<Result>);
      g_source_attach(source, context);
      g_source_unref(source);
    });
  }

  Result await_resume() {
    if (job_->error) std::rethrow_exception(job_->error);
    if constexpr (!std::is_void_v<Result>) return std::move(*job_->result);
  }

 private:
  Fn fn_;
  std::shared_ptr<WorkerJob<Result>> job_;
};

}  // namespace detail

// Runs `fn` on a worker thread and resumes on the awaiting thread's main loop with its
// result, or its exception. `fn` owns its inputs (capture by value) and touches no shared
// state of the main thread.
template <class Fn>
detail::WorkerAwaiter<std::decay_t<Fn>> onWorker(Fn&& fn) {
  return detail::WorkerAwaiter<std::decay_t<Fn>>(std::forward<Fn>(fn));
}

}  // namespace tessel
