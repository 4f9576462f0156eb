/*
 * Passes texts from the pushing thread to a worker thread that runs `work` on each in push order.
 * push starts the worker on first use. finish closes the queue, joins the worker and rethrows any
 * failure. stop, called from the destructor, also drops the queued texts.
 */
#include "tessel/async/hand_over.h"

namespace tessel {

HandOver::HandOver(std::function<void(std::string_view)> work) : work_(std::move(work)) {}

HandOver::~HandOver() { stop(); }

void HandOver::push(std::string_view text) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(text);
  }
  pending_.fetch_add(1, std::memory_order_relaxed);
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  pushed_.notify_one();
}

void HandOver::finish() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  pushed_.notify_one();
  if (thread_.joinable()) thread_.join();
  if (error_) std::rethrow_exception(error_);
}

void HandOver::stop() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
  }
  pushed_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void HandOver::run() {
  for (;;) {
    std::unique_lock lock(mutex_);
    pushed_.wait(lock, [this] { return closed_ || !queue_.empty(); });
    // Reached only when the queue is closed and empty, which ends the worker.
    if (queue_.empty()) return;
    const std::string_view text = queue_.front();
    queue_.pop_front();
    lock.unlock();
    try {
      work_(text);
      pending_.fetch_sub(1, std::memory_order_relaxed);
    } catch (...) {
      // The first failure ends the work; finish() passes it on.
      lock.lock();
      error_ = std::current_exception();
      queue_.clear();
      closed_ = true;
      return;
    }
  }
}

}  // namespace tessel
