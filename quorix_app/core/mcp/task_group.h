#pragma once

#include <list>

#include "tessel/async/task.h"
#include "tessel/async/task_slot.h"

namespace quorix::mcp {

// Runs any number of tasks for its owner and drops those still running when the owner goes,
// so none of them resumes on a dead owner. An error escaping a task is reported by the zone.
class TaskGroup {
 public:
  // Runs `task` up to its first wait.
  void start(tessel::Task<void> task) {
    running_.remove_if([](const Entry& entry) { return entry.finished; });
    Entry& entry = running_.emplace_back();
    entry.slot.start(markingEnd(std::move(task), &entry.finished));
  }

 private:
  struct Entry {
    tessel::TaskSlot slot;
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
