/*
 * Wraps an opened file in a pollable input stream that reads ahead one block at a time on GIO's
 * workers, so that a request body is copied out of memory instead of waiting on each small read.
 * openFileBody opens the file, asks for its size and starts the first read. blockRead stores each
 * block that arrives as current or next, and another read starts only while next is empty, so at
 * most two blocks are held. readNonblocking hands out bytes from current and moves on to next when
 * current is used up. A reader that finds nothing gets WOULD_BLOCK and a source, which blockRead
 * wakes when a block, the end or a failure arrives.
 */
#include "tessel/http/file_body.h"

#include <algorithm>
#include <cstring>

#include "tessel/async/gio_call.h"
#include "tessel/error/error.h"

namespace tessel::http {
namespace {

// libsoup copies a request body in 8 KB pieces. A body whose reads go to a worker thread
// pays a thread hand-over for every piece; this stream reads the file ahead in large blocks
// on GIO's workers and hands out pieces without waiting, as a pollable stream.
constexpr gsize readAheadSize = 1024 * 1024;

struct ReadAheadStream {
  GInputStream parent;
  // The opened file's stream, whose reference this object owns; closing this stream closes that
  // one too.
  GInputStream* file;
  // The stream's own cancellable, not the caller's, cancelled on close and dispose so that a read
  // in flight stops.
  GCancellable* cancellable;
  // The block being handed out and the one read after it.
  GBytes* current;
  // The number of bytes of current already handed out.
  gsize offset;
  GBytes* next;
  // True while a block read is in flight; startReading never starts a second one.
  gboolean reading;
  // Set when a read returns zero bytes, so reads return 0 once current and next are used.
  gboolean ended;
  // The read error, which each later read gets as a copy once the blocks read before it have been
  // handed out.
  GError* failure;
  // The source of a reader waiting for the next block, made ready when it arrives.
  GSource* waiting;
};

struct ReadAheadStreamClass {
  GInputStreamClass parent_class;
};

GType read_ahead_stream_get_type();
void read_ahead_stream_pollable_init(GPollableInputStreamInterface* iface);

G_DEFINE_TYPE_WITH_CODE(ReadAheadStream, read_ahead_stream, G_TYPE_INPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_POLLABLE_INPUT_STREAM,
                                              read_ahead_stream_pollable_init))

ReadAheadStream* asReadAhead(gpointer object) { return reinterpret_cast<ReadAheadStream*>(object); }

// A ready time of 0 makes the source dispatch on its next main loop iteration. The reference is
// dropped either way, so one wake serves one waiting source.
void wakeReader(ReadAheadStream* self) {
  if (!self->waiting) return;
  if (!g_source_is_destroyed(self->waiting)) g_source_set_ready_time(self->waiting, 0);
  g_clear_pointer(&self->waiting, g_source_unref);
}

void startReading(ReadAheadStream* self);

// The reference taken in startReading keeps the stream alive until this point, even when its owner
// has let go of it during the read.
void blockRead(GObject* source, GAsyncResult* result, gpointer data) {
  ReadAheadStream* self = asReadAhead(data);
  GError* error = nullptr;
  GBytes* block = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  self->reading = FALSE;
  if (error) {
    g_clear_error(&self->failure);
    self->failure = error;
  } else if (g_bytes_get_size(block) == 0) {
    self->ended = TRUE;
    g_bytes_unref(block);
  } else if (!self->current) {
    self->current = block;
    self->offset = 0;
    startReading(self);
  } else {
    // next is empty here, because startReading only reads while it is.
    self->next = block;
  }
  wakeReader(self);
  g_object_unref(self);
}

void startReading(ReadAheadStream* self) {
  // Reading pauses while a block waits in next. readNonblocking starts it again after moving next
  // into current.
  if (self->reading || self->ended || self->failure || self->next) return;
  self->reading = TRUE;
  g_input_stream_read_bytes_async(self->file, readAheadSize, G_PRIORITY_DEFAULT, self->cancellable,
                                  blockRead, g_object_ref(self));
}

// Hands out what has been read; -1 with G_IO_ERROR_WOULD_BLOCK while the next block is on
// its way.
gssize readNonblocking(GPollableInputStream* stream, void* buffer, gsize count, GError** error) {
  ReadAheadStream* self = asReadAhead(stream);
  if (self->current) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(self->current, &size));
    // Example: a 1 MiB block read in 8192-byte pieces empties after 128 calls, and the last one
    // leaves offset equal to size.
    const gsize piece = std::min(count, size - self->offset);
    std::memcpy(buffer, data + self->offset, piece);
    self->offset += piece;
    if (self->offset == size) {
      g_clear_pointer(&self->current, g_bytes_unref);
      // If next has not arrived yet, current becomes null and a later read waits for the block.
      self->current = std::exchange(self->next, nullptr);
      self->offset = 0;
    }
    startReading(self);
    return static_cast<gssize>(piece);
  }
  // Failure and end are reported only when no block is left, so data read before them is never
  // lost.
  if (self->failure) {
    g_propagate_error(error, g_error_copy(self->failure));
    return -1;
  }
  if (self->ended) return 0;
  startReading(self);
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK, "The next block is not read yet");
  return -1;
}

gboolean isReadable(GPollableInputStream* stream) {
  const ReadAheadStream* self = asReadAhead(stream);
  return self->current || self->failure || self->ended;
}

GSource* createSource(GPollableInputStream* stream, GCancellable* cancellable) {
  ReadAheadStream* self = asReadAhead(stream);
  GSource* source = g_pollable_source_new_full(stream, nullptr, cancellable);
  // A source made while data is already there must fire at once. Otherwise it is kept for
  // wakeReader, and any source kept earlier is released.
  if (isReadable(stream)) {
    g_source_set_ready_time(source, 0);
  } else {
    if (self->waiting) g_source_unref(self->waiting);
    self->waiting = g_source_ref(source);
  }
  return source;
}

gboolean canPoll(GPollableInputStream*) { return TRUE; }

// The stream is made for libsoup's asynchronous sending; a synchronous reader gets what has
// arrived, or an error rather than a wait on the main thread.
gssize readBlocking(GInputStream* stream, void* buffer, gsize count, GCancellable*,
                    GError** error) {
  return readNonblocking(G_POLLABLE_INPUT_STREAM(stream), buffer, count, error);
}

gboolean closeStream(GInputStream* stream, GCancellable* cancellable, GError** error) {
  ReadAheadStream* self = asReadAhead(stream);
  // Cancelling ends a read in flight, and its callback then stores the cancellation as failure.
  g_cancellable_cancel(self->cancellable);
  return g_input_stream_close(self->file, cancellable, error);
}

void dispose(GObject* object) {
  ReadAheadStream* self = asReadAhead(object);
  g_cancellable_cancel(self->cancellable);
  g_clear_object(&self->file);
  g_clear_pointer(&self->waiting, g_source_unref);
  g_clear_pointer(&self->current, g_bytes_unref);
  g_clear_pointer(&self->next, g_bytes_unref);
  G_OBJECT_CLASS(read_ahead_stream_parent_class)->dispose(object);
}

void finalize(GObject* object) {
  ReadAheadStream* self = asReadAhead(object);
  g_clear_object(&self->cancellable);
  g_clear_error(&self->failure);
  G_OBJECT_CLASS(read_ahead_stream_parent_class)->finalize(object);
}

void read_ahead_stream_class_init(ReadAheadStreamClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = dispose;
  G_OBJECT_CLASS(klass)->finalize = finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = readBlocking;
  G_INPUT_STREAM_CLASS(klass)->close_fn = closeStream;
}

void read_ahead_stream_pollable_init(GPollableInputStreamInterface* iface) {
  iface->can_poll = canPoll;
  iface->is_readable = isReadable;
  iface->create_source = createSource;
  iface->read_nonblocking = readNonblocking;
}

// GObject instance memory starts zeroed, so every other field begins null or false.
void read_ahead_stream_init(ReadAheadStream* self) { self->cancellable = g_cancellable_new(); }

}  // namespace

// The size is asked of the open stream, so it describes the file that is read. Each failure throws
// through throwIfError, and a cancellation throws as CancelledError.
Task<FileBody> openFileBody(std::string path) {
  auto file = ObjectRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
  GFile* source = file.get();
  auto open = [source](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
    g_file_read_async(source, G_PRIORITY_DEFAULT, cancellable, done, data);
  };
  ObjectRef<GAsyncResult> opened = co_await gioCall(std::move(open));
  GError* error = nullptr;
  auto input = ObjectRef<GFileInputStream>::adopt(g_file_read_finish(source, opened.get(), &error));
  throwIfError(error);

  GFileInputStream* stream = input.get();
  auto query = [stream](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
    g_file_input_stream_query_info_async(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE, G_PRIORITY_DEFAULT,
                                         cancellable, done, data);
  };
  ObjectRef<GAsyncResult> queried = co_await gioCall(std::move(query));
  auto info = ObjectRef<GFileInfo>::adopt(
      g_file_input_stream_query_info_finish(stream, queried.get(), &error));
  throwIfError(error);

  // The object's only reference passes to body.stream. file takes its own reference, so input can
  // drop the opener's reference when the coroutine ends.
  auto* readAhead = asReadAhead(g_object_new(read_ahead_stream_get_type(), nullptr));
  readAhead->file = G_INPUT_STREAM(g_object_ref(stream));
  // Starting here puts the first block on its way while the caller is still building the request.
  startReading(readAhead);
  FileBody body;
  // The size becomes the body's length, so libsoup knows it without reading the stream.
  body.size = g_file_info_get_size(info.get());
  body.stream = ObjectRef<GInputStream>::adopt(G_INPUT_STREAM(readAhead));
  co_return body;
}

}  // namespace tessel::http
