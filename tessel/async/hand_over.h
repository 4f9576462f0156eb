#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

namespace tessel {

// A second thread that runs `work` on each text handed to it, in order. It starts with the
// first text, so work that hands nothing over never starts it.
class HandOver {
 public:
  explicit HandOver(std::function<void(std::string_view)> work);
  // Stops the thread without waiting for what is still queued.
  ~HandOver();
  HandOver(const HandOver&) = delete;
  HandOver& operator=(const HandOver&) = delete;

  void push(std::string_view text);
  // How many texts are handed over and not yet done.
  size_t pending() const { return pending_.load(std::memory_order_relaxed); }
  // Waits for everything handed over; rethrows what `work` raised.
  void finish();

 private:
  void run();
  void stop();

  std::function<void(std::string_view)> work_;
  std::mutex mutex_;
  std::condition_variable pushed_;
  std::deque<std::string_view> queue_;
  std::atomic<size_t> pending_ = 0;
  bool closed_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace tessel
