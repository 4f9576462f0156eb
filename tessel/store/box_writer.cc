/*
 * Queues box changes from any thread and commits them on one writer thread per box, then reports
 * each outcome on the GLib main context that was current when the writer was built. run swaps the
 * whole queue out as one batch and seals payloads when there is a cipher. It applies the batch in
 * one call, then posts a Settlement that marks each ticket done and resumes its awaiting
 * coroutine. drain and flushAllBoxes block on idle_ until nothing is queued or in flight.
 */
#include "tessel/store/box_writer.h"

#include <algorithm>
#include <set>
#include <vector>

#include "tessel/log/logger.h"

namespace tessel::store {
namespace {

struct TicketAwaiter {
  std::shared_ptr<WriteTicket> ticket;
  // A coroutine destroyed while waiting must not be resumed later.
  ~TicketAwaiter() {
    // Clearing the handle leaves settleOnLoop nothing to resume when it later marks this ticket
    // done.
    if (ticket && !ticket->done) ticket->waiter = {};
  }
  bool await_ready() const noexcept { return ticket->done; }
  void await_suspend(std::coroutine_handle<> waiter) noexcept { ticket->waiter = waiter; }
  void await_resume() const {
    if (ticket->error) std::rethrow_exception(ticket->error);
  }
};

const log::Logger& boxLogger() {
  static const log::Logger logger("Box");
  return logger;
}

struct Settlement {
  std::vector<std::shared_ptr<WriteTicket>> tickets;
  std::exception_ptr error;
  std::string label;
};

gboolean settleOnLoop(gpointer data) {
  auto* settlement = static_cast<Settlement*>(data);
  // Writes nobody awaits fail silently otherwise.
  if (settlement->error) {
    boxLogger().warning(std::to_string(settlement->tickets.size()) + " change(s) of box \"" +
                            settlement->label + "\" were not written",
                        settlement->error);
  }
  for (const auto& ticket : settlement->tickets) {
    ticket->done = true;
    ticket->error = settlement->error;
    if (ticket->waiter) std::exchange(ticket->waiter, {}).resume();
  }
  return G_SOURCE_REMOVE;
}

// Live writers, for the flush at exit. Never destroyed: it is used during exit.
struct LiveWriters {
  std::mutex mutex;
  std::set<BoxWriter*> writers;
};
LiveWriters& liveWriters() {
  static auto* instance = new LiveWriters;
  return *instance;
}

void dropSettlement(gpointer data) { delete static_cast<Settlement*>(data); }

}  // namespace

Task<void> awaitTicket(std::shared_ptr<WriteTicket> ticket) {
  // A named awaiter: GCC 12 destroys a temporary awaiter with members twice.
  TicketAwaiter awaiter{std::move(ticket)};
  co_await awaiter;
}

// thread_ is declared last, so the thread starts only after the mutex, condition variables and
// queue that run uses are built.
BoxWriter::BoxWriter(std::unique_ptr<BoxFile> file, std::shared_ptr<const BoxCipher> cipher,
                     std::string associated, std::string label)
    : file_(std::move(file)),
      cipher_(std::move(cipher)),
      associated_(std::move(associated)),
      label_(std::move(label)),
      context_(g_main_context_ref_thread_default()),
      thread_([this] { run(); }) {
  std::lock_guard lock(liveWriters().mutex);
  liveWriters().writers.insert(this);
}

BoxWriter::~BoxWriter() {
  {
    std::lock_guard lock(liveWriters().mutex);
    // Leaving the live set first keeps a later flushAllBoxes from draining this writer; the erase
    // waits for any flush in progress to release the mutex.
    liveWriters().writers.erase(this);
  }
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  // run breaks only once the queue is empty, so joining commits everything queued before stopping_
  // was set.
  thread_.join();
  g_main_context_unref(context_);
}

std::shared_ptr<WriteTicket> BoxWriter::enqueue(BoxFile::Change change) {
  auto ticket = std::make_shared<WriteTicket>();
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Pending{std::move(change), ticket});
  }
  wake_.notify_one();
  return ticket;
}

std::shared_ptr<WriteTicket> BoxWriter::barrier() {
  auto ticket = std::make_shared<WriteTicket>();
  {
    std::lock_guard lock(mutex_);
    // A Pending with no change: run skips it when committing but settles its ticket with the rest
    // of its batch, so it completes after everything queued before it.
    queue_.push_back(Pending{std::nullopt, ticket});
  }
  wake_.notify_one();
  return ticket;
}

void BoxWriter::drain() {
  std::unique_lock lock(mutex_);
  // Returns once the thread has emptied the queue and finished its batch; the tickets may still
  // wait for the main loop to settle them.
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void BoxWriter::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // The queue is empty here only when stopping_ is set, so pending work is committed before the
    // loop ends.
    if (queue_.empty()) break;
    std::deque<Pending> batch;
    batch.swap(queue_);
    busy_ = true;
    // Unlocked while sealing and writing, so enqueue never waits on the file; whatever arrives
    // meanwhile forms the next batch.
    lock.unlock();

    std::exception_ptr error;
    try {
      std::vector<BoxFile::Change> changes;
      changes.reserve(batch.size());
      std::string associated;
      for (Pending& pending : batch) {
        if (!pending.change) continue;
        BoxFile::Change& change = *pending.change;
        if (cipher_ && change.data) {
          change.data =
              cipher_->seal(associatedData(associated_, change.id, associated), *change.data);
        }
        if (cipher_ && change.summary) {
          change.summary = cipher_->seal(
              summaryAssociatedData(associated_, change.id, associated), *change.summary);
        }
        changes.push_back(std::move(change));
      }
      if (!changes.empty()) file_->apply(changes);
    } catch (...) {
      // One failure fails the whole batch: every ticket in it, barriers included, gets the same
      // error.
      error = std::current_exception();
    }
    settle(std::move(batch), error);

    lock.lock();
    busy_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
  idle_.notify_all();
}

void BoxWriter::settle(std::deque<Pending> batch, std::exception_ptr error) {
  auto settlement = std::make_unique<Settlement>();
  settlement->error = error;
  settlement->label = label_;
  for (Pending& pending : batch) settlement->tickets.push_back(std::move(pending.ticket));
  GSource* source = g_idle_source_new();
  // The source owns the settlement, and dropSettlement frees it when the source is destroyed after
  // its single run.
  g_source_set_callback(source, &settleOnLoop, settlement.release(), &dropSettlement);
  g_source_attach(source, context_);
  g_source_unref(source);
}

void flushAllBoxes() {
  std::lock_guard lock(liveWriters().mutex);
  // Holding the registry lock for the whole loop keeps each listed writer alive until its drain
  // returns.
  for (BoxWriter* writer : liveWriters().writers) writer->drain();
}

}  // namespace tessel::store
