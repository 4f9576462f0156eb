#pragma once

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/error/error.h"

namespace tessel::store {

// A box file that cannot be opened, read or written; the message names the box and the
// database's reason.
class BoxError : public Error {
 public:
  using Error::Error;
};

// The SQLite file of one box: a table of rows, each an id and its data, and, for a box that
// keeps summaries, a table of the rows' summaries under the same ids. Used by one thread at
// a time.
class BoxFile {
 public:
  struct Row {
    std::string id;
    std::string data;
  };
  // A row to write with its summary, or to delete with it when `data` is none; or, when
  // `onlySummary`, the summary of a row that is already stored.
  struct Change {
    std::string id;
    std::optional<std::string> data;
    std::optional<std::string> summary;
    bool onlySummary = false;
  };
  using RowVisitor = std::function<void(std::string_view id, std::string_view bytes)>;

  // Opens or creates the file at `path`; `label` names the box in errors. `keepsSummaries`
  // adds the table of summaries when the file has none yet.
  BoxFile(std::string path, std::string label, bool keepsSummaries = false);

  // Whether the file had its table of summaries before it was opened: a file written before
  // summaries were kept has rows without one.
  bool summariesFromBefore() const { return summariesFromBefore_; }

  // Calls `onRow` for every row; the views are valid only during the call.
  void readAll(const RowVisitor& onRow);
  std::vector<Row> readAll();
  // The same over the stored summaries.
  void readSummaries(const RowVisitor& onSummary);
  // The data of one row, or none when there is no such row.
  std::optional<std::string> readData(std::string_view id);
  // Applies all changes in one transaction; on failure none of them is applied.
  void apply(const std::vector<Change>& changes);

 private:
  struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };
  using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

  [[noreturn]] void fail(std::string_view doing) const;
  void exec(const char* sql);
  Statement prepare(const char* sql);
  void readEach(sqlite3_stmt* select, const RowVisitor& onRow);
  static void bindBlob(sqlite3_stmt* statement, int index, std::string_view bytes);
  void step(sqlite3_stmt* statement);

  std::string path_;
  std::string label_;
  bool keepsSummaries_;
  bool summariesFromBefore_ = false;
  std::unique_ptr<sqlite3, CloseDb> db_;
  Statement upsert_;
  Statement erase_;
  Statement upsertSummary_;
  Statement eraseSummary_;
};

}  // namespace tessel::store
