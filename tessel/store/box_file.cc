/*
 * Wraps the SQLite database of one box: the constructor opens or creates it, restricts its mode,
 * sets WAL with full sync, creates the entries table and, when summaries are kept, a summaries
 * table, and prepares the write statements that apply reuses. Reads go through readEach, which
 * steps a select and hands each row's two blob columns to a visitor. Every failure becomes a
 * BoxError naming the box, its path and SQLite's message.
 */
#include "tessel/store/box_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "tessel/utils/private_files.h"

namespace tessel::store {

BoxFile::BoxFile(std::string path, std::string label, bool keepsSummaries)
    : path_(std::move(path)), label_(std::move(label)), keepsSummaries_(keepsSummaries) {
  sqlite3* db = nullptr;
  // With NOMUTEX the connection has no lock of its own, so callers must keep to one thread at a
  // time.
  const int status =
      sqlite3_open_v2(path_.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // Kept even on failure, so the handle gets closed and fail can read its message; it is null only
  // when SQLite could not allocate one.
  db_.reset(db);
  if (status != SQLITE_OK) fail("open");
  // Before the first journal: SQLite gives the journal files the mode of the database.
  if (::chmod(path_.c_str(), ownerOnlyFileMode) != 0) {
    throw BoxError("Cannot restrict box \"" + label_ + "\" at " + path_ + ": " +
                   std::strerror(errno));
  }
  sqlite3_extended_result_codes(db, 1);
  // Waits up to 5000 ms for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(db, 5000);
  // WAL keeps readers and the writer apart; FULL makes a finished commit survive power loss.
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=FULL");
  // A rowid table: entries are often larger than a tenth of a page.
  exec("CREATE TABLE IF NOT EXISTS entries (id BLOB PRIMARY KEY, data BLOB NOT NULL)");
  upsert_ = prepare("INSERT OR REPLACE INTO entries (id, data) VALUES (?1, ?2)");
  erase_ = prepare("DELETE FROM entries WHERE id = ?1");
  if (!keepsSummaries_) return;
  // A table of its own, so that reading every summary does not read the rows' pages.
  {
    // Checked before the CREATE below, which would make the table exist in every case.
    Statement exists =
        prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'summaries'");
    summariesFromBefore_ = sqlite3_step(exists.get()) == SQLITE_ROW;
  }
  exec("CREATE TABLE IF NOT EXISTS summaries (id BLOB PRIMARY KEY, summary BLOB NOT NULL)");
  upsertSummary_ = prepare("INSERT OR REPLACE INTO summaries (id, summary) VALUES (?1, ?2)");
  eraseSummary_ = prepare("DELETE FROM summaries WHERE id = ?1");
}

void BoxFile::fail(std::string_view doing) const {
  const char* reason = db_ ? sqlite3_errmsg(db_.get()) : "out of memory";
  throw BoxError("Cannot " + std::string(doing) + " box \"" + label_ + "\" at " + path_ + ": " +
                 reason);
}

void BoxFile::exec(const char* sql) {
  if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("open");
}

BoxFile::Statement BoxFile::prepare(const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_.get(), sql, -1, &statement, nullptr) != SQLITE_OK) fail("open");
  return Statement(statement);
}

std::vector<BoxFile::Row> BoxFile::readAll() {
  std::vector<Row> rows;
  readAll([&](std::string_view id, std::string_view data) {
    rows.push_back(Row{std::string(id), std::string(data)});
  });
  return rows;
}

void BoxFile::readAll(const RowVisitor& onRow) {
  Statement select = prepare("SELECT id, data FROM entries");
  readEach(select.get(), onRow);
  // What was read now lives in memory; the page cache only slows down what is never read again.
  sqlite3_db_release_memory(db_.get());
}

void BoxFile::readSummaries(const RowVisitor& onSummary) {
  Statement select = prepare("SELECT id, summary FROM summaries");
  readEach(select.get(), onSummary);
}

std::optional<std::string> BoxFile::readData(std::string_view id) {
  Statement select = prepare("SELECT id, data FROM entries WHERE id = ?1");
  bindBlob(select.get(), 1, id);
  std::optional<std::string> data;
  // The id is the primary key, so at most one row comes back.
  readEach(select.get(), [&](std::string_view, std::string_view bytes) { data.emplace(bytes); });
  return data;
}

void BoxFile::readEach(sqlite3_stmt* select, const RowVisitor& onRow) {
  int status;
  while ((status = sqlite3_step(select)) == SQLITE_ROW) {
    auto column = [&](int index) {
      // SQLite returns null for a zero-length blob, which becomes an empty view.
      const auto* data = static_cast<const char*>(sqlite3_column_blob(select, index));
      return data ? std::string_view(data, sqlite3_column_bytes(select, index))
                  : std::string_view();
    };
    onRow(column(0), column(1));
  }
  // Any end other than SQLITE_DONE, such as a busy or corrupt database, throws.
  if (status != SQLITE_DONE) fail("read");
}

void BoxFile::bindBlob(sqlite3_stmt* statement, int index, std::string_view bytes) {
  // SQLITE_STATIC does not copy: the bytes must stay alive until the statement is stepped, as
  // apply's changes do.
  sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

void BoxFile::step(sqlite3_stmt* statement) {
  if (sqlite3_step(statement) != SQLITE_DONE) fail("write");
  sqlite3_reset(statement);
}

void BoxFile::apply(const std::vector<Change>& changes) {
  // IMMEDIATE takes the write lock at the start, so a busy database fails here, before any row is
  // changed.
  if (sqlite3_exec(db_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    fail("write");
  }
  try {
    for (const Change& change : changes) {
      // A row and its summary change together, or neither does.
      if (!change.onlySummary) {
        sqlite3_stmt* statement = change.data ? upsert_.get() : erase_.get();
        // Reset before binding too, because a step that failed throws without resetting.
        sqlite3_reset(statement);
        bindBlob(statement, 1, change.id);
        if (change.data) bindBlob(statement, 2, *change.data);
        step(statement);
      }
      // Without a summaries table the summary fields are ignored, and an onlySummary change does
      // nothing.
      if (!keepsSummaries_) continue;
      sqlite3_stmt* summary = change.summary ? upsertSummary_.get() : eraseSummary_.get();
      sqlite3_reset(summary);
      bindBlob(summary, 1, change.id);
      if (change.summary) bindBlob(summary, 2, *change.summary);
      step(summary);
    }
    if (sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail("write");
  } catch (...) {
    // Any throw, from a step or from COMMIT, rolls back the whole batch before being rethrown.
    sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace tessel::store
