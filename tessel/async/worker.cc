/*
 * Runs jobs on one GLib thread pool shared by the process, created on first use with one thread
 * per processor.
 */
#include "tessel/async/worker.h"

#include <memory>

namespace tessel::detail {
namespace {

void runJob(gpointer data, gpointer) {
  // Takes ownership of the function pushed by runOnWorkerPool and frees it once the call returns.
  std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
  (*job)();
}

GThreadPool* pool() {
  static GThreadPool* const instance = g_thread_pool_new(
      &runJob, nullptr, static_cast<gint>(g_get_num_processors()), FALSE, nullptr);
  return instance;
}

}  // namespace

void runOnWorkerPool(std::function<void()> job) {
  g_thread_pool_push(pool(), new std::function<void()>(std::move(job)), nullptr);
}

}  // namespace tessel::detail
