/*
 * Splits a box file's entries table into fixed blocks of rowids and hands them out, one per
 * readRange call, to Readers that each hold their own read-only SQLite connection and prepared
 * range query. The constructor fixes the block count once from the largest rowid, so rows added
 * past it later are not seen. Readers share the scan's atomic counters: nextRange_ decides which
 * block each call takes, and rangesDone_ counts the finished ones. Each row is opened with the
 * cipher when there is one, its key is split off, and the rest goes to the callback.
 */
#include "tessel/store/box_scan.h"

#include "tessel/store/box_file.h"
#include "tessel/store/value_codec.h"

namespace tessel::store {
namespace {

// Small enough that a stopped scan ends within a fraction of a millisecond, large enough
// that taking a range costs nothing beside reading it.
constexpr int64_t rowsPerRange = 64;

[[noreturn]] void fail(sqlite3* db, const std::string& path, std::string_view doing) {
  throw BoxError("Cannot " + std::string(doing) + " box file " + path + ": " +
                 (db ? sqlite3_errmsg(db) : "out of memory"));
}

sqlite3* openReadOnly(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even when it fails; this closes it once fail has read
    // the message from it.
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> failed(db, &sqlite3_close_v2);
    fail(db, path, "open");
  }
  sqlite3_busy_timeout(db, 5000);
  // Rows are read where the file maps them instead of copied in page by page.
  sqlite3_exec(db, "PRAGMA mmap_size=1099511627776", nullptr, nullptr, nullptr);
  return db;
}

}  // namespace

BoxScan::BoxScan(std::string path, std::string boxName, std::shared_ptr<const BoxCipher> cipher)
    : path_(std::move(path)), boxName_(std::move(boxName)), cipher_(std::move(cipher)) {
  const std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> db(openReadOnly(path_),
                                                                 &sqlite3_close_v2);
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db.get(), "SELECT max(rowid) FROM entries", -1, &raw, nullptr) !=
      SQLITE_OK) {
    fail(db.get(), path_, "read");
  }
  const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> last(raw, &sqlite3_finalize);
  if (sqlite3_step(last.get()) != SQLITE_ROW) fail(db.get(), path_, "read");
  lastRowId_ = sqlite3_column_int64(last.get(), 0);
  // Rounds up: a largest rowid of 130 gives (130 + 63) / 64 = 3 ranges, the last covering rowids
  // 129 to 192. An empty table reads max() as NULL, taken as 0, so there are no ranges.
  rangeCount_ = static_cast<size_t>((lastRowId_ + rowsPerRange - 1) / rowsPerRange);
}

BoxScan::Reader::Reader(BoxScan& scan) : scan_(scan), db_(openReadOnly(scan.path_)) {
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db_.get(), "SELECT id, data FROM entries WHERE rowid BETWEEN ?1 AND ?2",
                         -1, &select, nullptr) != SQLITE_OK) {
    fail(db_.get(), scan.path_, "read");
  }
  select_.reset(select);
}

bool BoxScan::Reader::readRange(const OnEntry& onEntry) {
  // The atomic increment gives each call its own range, even across threads; calls past the end
  // still bump the counter but return false.
  const size_t range = scan_.nextRange_++;
  if (range >= scan_.rangeCount_) return false;
  sqlite3_stmt* select = select_.get();
  sqlite3_reset(select);
  sqlite3_bind_int64(select, 1, static_cast<int64_t>(range) * rowsPerRange + 1);
  sqlite3_bind_int64(select, 2, static_cast<int64_t>(range + 1) * rowsPerRange);
  int status;
  while ((status = sqlite3_step(select)) == SQLITE_ROW) {
    const auto column = [&](int index) {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(select, index));
      return bytes
                 ? std::string_view(bytes, static_cast<size_t>(sqlite3_column_bytes(select, index)))
                 : std::string_view();
    };
    readRow(column(0), column(1), onEntry);
  }
  // Any step result other than the end of rows throws, and this range is then neither retried nor
  // counted in rangesDone_.
  if (status != SQLITE_DONE) fail(db_.get(), scan_.path_, "read");
  sqlite3_reset(select);
  ++scan_.rangesDone_;
  return true;
}

void BoxScan::Reader::readRow(std::string_view id, std::string_view data, const OnEntry& onEntry) {
  std::string_view payload = data;
  if (scan_.cipher_) {
    opened_.clear();
    if (!scan_.cipher_->appendOpened(associatedData(scan_.boxName_, id, associated_), data,
                                     opened_)) {
      return;
    }
    payload = opened_;
  }
  std::string_view key;
  try {
    BinaryReader reader(payload);
    const uint64_t keySize = reader.readVarint();
    const size_t keyStart = reader.position();
    // The length is compared with the bytes left rather than keyStart + keySize, so a huge length
    // cannot wrap around; a row whose key overruns it is skipped.
    if (keySize > payload.size() - keyStart) return;
    key = payload.substr(keyStart, keySize);
    payload.remove_prefix(keyStart + keySize);
  } catch (const DecodeError&) {
    return;
  }
  // A plain box finds rows by their key: a row under another id is not that entry.
  if (!scan_.cipher_ && key != id) return;
  onEntry(key, payload);
}

}  // namespace tessel::store
