#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tessel/store/box_cipher.h"

namespace tessel::store {

// Reads the entries of a box file where they lie, a range of rows at a time, on as many
// threads as take part, without holding them: for work that reads every entry once and
// keeps little of it, and may stop after any range. Rows that do not open or decode are
// skipped; the box reports them. A reader sees each range as the file holds it when the range
// is read.
class BoxScan {
 public:
  // An entry's key and its encoded value; both valid only during the call.
  using OnEntry = std::function<void(std::string_view key, std::string_view encodedValue)>;

  // Learns how far the rows reach; reads the file, so not on the UI thread. Fails with
  // BoxError when the file cannot be opened or read.
  BoxScan(std::string path, std::string boxName, std::shared_ptr<const BoxCipher> cipher);
  BoxScan(const BoxScan&) = delete;
  BoxScan& operator=(const BoxScan&) = delete;

  size_t rangeCount() const { return rangeCount_; }
  size_t rangesDone() const { return rangesDone_; }

  // One thread's part: a read-only connection of its own.
  class Reader {
   public:
    explicit Reader(BoxScan& scan);
    // Reads the next range nobody took; false once none is left.
    bool readRange(const OnEntry& onEntry);

   private:
    struct CloseDb {
      void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    struct FinalizeStatement {
      void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };

    void readRow(std::string_view id, std::string_view data, const OnEntry& onEntry);

    BoxScan& scan_;
    std::unique_ptr<sqlite3, CloseDb> db_;
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> select_;
    std::string associated_;
    std::string opened_;
  };

 private:
  friend class Reader;

  std::string path_;
  std::string boxName_;
  std::shared_ptr<const BoxCipher> cipher_;
  int64_t lastRowId_ = 0;
  size_t rangeCount_ = 0;
  std::atomic<size_t> nextRange_ = 0;
  std::atomic<size_t> rangesDone_ = 0;
};

}  // namespace tessel::store
