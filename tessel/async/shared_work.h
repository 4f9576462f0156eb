#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

namespace tessel {

// Items worked through by two threads: a second thread takes each item as soon as it is added
// and, once the last one is in, the adding thread works alongside it, so the two finish
// together however fast each runs. Results keep the items' order. Each thread keeps one
// `Scratch` for all the items it takes.
template <class Item, class Result, class Scratch = std::monostate>
class SharedWork {
 public:
  using Work = std::function<Result(const Item&, Scratch&)>;

  explicit SharedWork(Work work) : work_(std::move(work)) {}
  // Also when the last item never came: the second thread ends once no item is left.
  ~SharedWork() { close(); }
  SharedWork(const SharedWork&) = delete;
  SharedWork& operator=(const SharedWork&) = delete;

  // Starts the second thread with the first item.
  void add(Item item) {
    push(std::move(item));
    if (!helper_.joinable()) helper_ = std::jthread([this] { workThrough(failed_[1]); });
  }

  // The results of all items, `last` too, which starts no thread: this one takes it unless the
  // second thread is free first. Rethrows what the work raised on either thread.
  std::vector<Result> finish(Item last) {
    push(std::move(last));
    close();
    workThrough(failed_[0]);
    if (helper_.joinable()) helper_.join();
    for (const auto& failure : failed_) {
      if (failure) std::rethrow_exception(failure);
    }
    return {std::make_move_iterator(results_.begin()), std::make_move_iterator(results_.end())};
  }

 private:
  struct Job {
    const Item* item;
    Result* result;
  };

  void push(Item item) {
    {
      const std::lock_guard lock(mutex_);
      items_.push_back(std::move(item));
      results_.emplace_back();
    }
    changed_.notify_one();
  }

  void close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

  void workThrough(std::exception_ptr& failure) {
    try {
      Scratch scratch;
      while (const auto job = next()) *job->result = work_(*job->item, scratch);
    } catch (...) {
      failure = std::current_exception();
      // The other thread stops before its next item.
      {
        const std::lock_guard lock(mutex_);
        anyFailed_ = true;
      }
      changed_.notify_all();
    }
  }

  // The next item no thread has taken, waiting for one while more may come. Found under the
  // lock: adding an item keeps the others in place but may move the deques' own index.
  std::optional<Job> next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return taken_ < items_.size() || closed_ || anyFailed_; });
    if (taken_ == items_.size() || anyFailed_) return std::nullopt;
    const size_t at = taken_++;
    return Job{&items_[at], &results_[at]};
  }

  Work work_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Deques, so that adding an item never moves one being worked on.
  std::deque<Item> items_;
  std::deque<Result> results_;
  size_t taken_ = 0;
  bool closed_ = false;
  bool anyFailed_ = false;
  std::exception_ptr failed_[2];
  // Last, so that it is joined before anything it uses goes.
  std::jthread helper_;
};

}  // namespace tessel
