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

// The SQLite file of one box: a table of rows, each an id and its data. Used by one thread
// at a time.
class BoxFile {
 public:
  struct Row {
    std::string id;
    std::string data;
  };
  // A row to write, or to delete when `data` is none.
  struct Change {
    std::string id;
    std::optional<std::string> data;
  };

  // Opens or creates the file at `path`; `label` names the box in errors.
  BoxFile(std::string path, std::string label);

  // Calls `onRow` for every row; the views are valid only during the call.
  void readAll(const std::function<void(std::string_view id, std::string_view data)>& onRow);
  std::vector<Row> readAll();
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

  std::string path_;
  std::string label_;
  std::unique_ptr<sqlite3, CloseDb> db_;
  Statement upsert_;
  Statement erase_;
};

}  // namespace tessel::store
