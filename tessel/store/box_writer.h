#pragma once

#include <glib.h>

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tessel/async/task.h"
#include "tessel/store/box_cipher.h"
#include "tessel/store/box_file.h"

namespace tessel::store {

// The outcome of one queued change, settled on the main loop once its batch is committed.
struct WriteTicket {
  bool done = false;
  std::exception_ptr error;
  std::coroutine_handle<> waiter;
};

// Completes when the ticket is settled; rethrows its error.
Task<void> awaitTicket(std::shared_ptr<WriteTicket> ticket);

// Commits a box's changes on a thread of its own, in batches: everything queued while one
// transaction runs goes into the next.
class BoxWriter {
 public:
  BoxWriter(std::unique_ptr<BoxFile> file, std::shared_ptr<const BoxCipher> cipher,
            std::string associated, std::string label);
  BoxWriter(const BoxWriter&) = delete;
  BoxWriter& operator=(const BoxWriter&) = delete;
  // Commits what is queued, then stops.
  ~BoxWriter();

  // Queues a change whose plain payloads are sealed here when the box is encrypted.
  std::shared_ptr<WriteTicket> enqueue(BoxFile::Change change);
  // A ticket settled once everything queued before it is committed.
  std::shared_ptr<WriteTicket> barrier();
  // Blocks until everything queued so far is committed (or has failed).
  void drain();

 private:
  struct Pending {
    std::optional<BoxFile::Change> change;
    std::shared_ptr<WriteTicket> ticket;
  };
  void run();
  void settle(std::deque<Pending> batch, std::exception_ptr error);

  std::unique_ptr<BoxFile> file_;
  std::shared_ptr<const BoxCipher> cipher_;
  std::string associated_;
  std::string label_;
  GMainContext* context_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Pending> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tessel::store
