#pragma once

#include <list>
#include <string>

#include "tessel/async/task.h"
#include "tessel/async/task_slot.h"

namespace quorix::mcp {

// Runs any number of tasks for its owner and drops those still running when the owner goes,
// so none of them resumes on a dead owner. An error escaping a task is reported by the zone.
class TaskGroup {
 public:
  // Runs `task` up to its first wait; `key`, when given, names it for `drop`.
  void start(tessel::Task<void> task, std::string key = {}) {
    running_.remove_if([](const Entry& entry) { return entry.finished; });
    Entry& entry = running_.emplace_back();
    entry.key = std::move(key);
    entry.slot.start(markingEnd(std::move(task), &entry.finished));
  }

  // Drops the running task named `key` where it waits; not from inside that task.
  void drop(const std::string& key) {
    for (Entry& entry : running_) {
      if (!entry.finished && !key.empty() && entry.key == key) {
        entry.slot.reset();
        entry.finished = true;
      }
    }
  }

 private:
  struct Entry {
    tessel::TaskSlot slot;
    std::string key;
    bool finished = false;
  };

  static tessel::Task<void> markingEnd(tessel::Task<void> task, bool* finished) {
    try {
      co_await std::move(task);
    } catch (...) {
      *finished = true;
      throw;
    }
    *finished = true;
  }

  std::list<Entry> running_;
};

}  // namespace quorix::mcp
