/*
 * Writes a file under a temporary name beside its target and moves it into place only on commit.
 * The constructor creates the temporary with mode 0600, write appends through an asynchronous
 * stream, and commit syncs, closes and renames. Without a successful commit, the destructor
 * deletes the temporary.
 */
#include "tessel/utils/partial_file.h"

#include <fcntl.h>
#include <gio/gunixoutputstream.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tessel/async/gio_call.h"
#include "tessel/async/worker.h"
#include "tessel/error/error.h"

namespace tessel {

PartialFile::PartialFile(std::string target)
    : target_(std::move(target)), path_(target_ + ".part-XXXXXX") {
  // g_mkstemp_full fills in the six X's in place, so path_ then holds the name actually created.
  fd_ = g_mkstemp_full(path_.data(), O_WRONLY | O_CLOEXEC, 0600);
  if (fd_ < 0) throw Error("Cannot create " + path_ + ": " + std::strerror(errno));
  // TRUE hands the descriptor to the stream, which closes it.
  stream_ = ObjectRef<GOutputStream>::adopt(g_unix_output_stream_new(fd_, TRUE));
}

PartialFile::~PartialFile() {
  if (committed_) return;
  stream_ = {};
  g_unlink(path_.c_str());
}

Task<void> PartialFile::write(std::string bytes) {
  GOutputStream* stream = stream_.get();
  // bytes is captured by reference; it lives in the coroutine frame, which outlasts the co_await
  // below.
  auto start = [stream, &bytes](GCancellable* cancellable, GAsyncReadyCallback done,
                                gpointer data) {
    g_output_stream_write_all_async(stream, bytes.data(), bytes.size(), G_PRIORITY_DEFAULT,
                                    cancellable, done, data);
  };
  ObjectRef<GAsyncResult> result = co_await gioCall(std::move(start));
  GError* error = nullptr;
  g_output_stream_write_all_finish(stream_.get(), result.get(), nullptr, &error);
  throwIfError(error);
}

Task<void> PartialFile::commit() {
  const int fd = fd_;
  const std::string path = path_;
  // The sync runs on a worker before the rename, so the target is replaced only by content already
  // on disk.
  co_await onWorker([fd, path] {
    if (fsync(fd) != 0) throw Error("Cannot write " + path + ": " + std::strerror(errno));
  });
  GOutputStream* stream = stream_.get();
  auto start = [stream](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
    g_output_stream_close_async(stream, G_PRIORITY_DEFAULT, cancellable, done, data);
  };
  ObjectRef<GAsyncResult> result = co_await gioCall(std::move(start));
  GError* error = nullptr;
  g_output_stream_close_finish(stream_.get(), result.get(), &error);
  throwIfError(error);
  // Any failure up to here leaves committed_ false, so the destructor removes the temporary.
  if (g_rename(path_.c_str(), target_.c_str()) != 0) {
    throw Error("Cannot replace " + target_ + ": " + std::strerror(errno));
  }
  committed_ = true;
}

}  // namespace tessel
