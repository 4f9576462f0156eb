/*
 * Runs a libsoup HTTP server on an IPv4 loopback port the system picks, and sends each request for
 * a registered path to a stored std::function. The constructor listens first and then records the
 * base URL with no trailing slash, so url() only has to append a path that starts with '/'.
 * streamChunks pauses a message and feeds it its body from a main-loop timeout. A heap ChunkFeed
 * holds the state that the timeout and the message's "finished" and "disconnected" signals share,
 * and the timeout's destroy notify frees it.
 */
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <memory>

namespace tessel::testing {

LoopbackServer::LoopbackServer() : server_(soup_server_new(nullptr, nullptr)) {
  GError* error = nullptr;
  // Port 0 lets the system choose a free port. A failure only records a test failure; the
  // constructor goes on.
  soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
  if (error) {
    ADD_FAILURE() << "cannot listen on loopback: " << error->message;
    g_error_free(error);
  }
  // The list holds new GUri references, so it is freed with g_uri_unref on each element; only the
  // first URI is used.
  GSList* uris = soup_server_get_uris(server_);
  gchar* text = g_uri_to_string(static_cast<GUri*>(uris->data));
  base_ = text;
  if (base_.ends_with('/')) base_.pop_back();
  g_free(text);
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

LoopbackServer::~LoopbackServer() {
  // Stops listening before the last reference is dropped.
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

void LoopbackServer::handle(const std::string& path, Handler handler) {
  // The non-capturing lambda converts to libsoup's C callback. Its data is a heap copy of the
  // handler, which the destroy lambda deletes once libsoup drops the handler.
  soup_server_add_handler(
      server_, path.c_str(),
      [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
        (*static_cast<Handler*>(data))(message);
      },
      new Handler(std::move(handler)), [](gpointer data) { delete static_cast<Handler*>(data); });
}

std::string LoopbackServer::url(const std::string& path) const { return base_ + path; }

void LoopbackServer::reply(SoupServerMessage* message, int status, const std::string& body,
                           const char* contentType) {
  soup_server_message_set_status(message, static_cast<guint>(status), nullptr);
  // SOUP_MEMORY_COPY copies the bytes, so `body` may go out of scope as soon as this returns.
  soup_server_message_set_response(message, contentType, SOUP_MEMORY_COPY, body.data(),
                                   body.size());
}

std::string LoopbackServer::requestHeader(SoupServerMessage* message, const char* name) {
  const char* value =
      soup_message_headers_get_one(soup_server_message_get_request_headers(message), name);
  // A missing header and an empty one both come back as "".
  return value ? value : "";
}

}  // namespace tessel::testing

namespace tessel::testing {
namespace {

// State shared by the timeout and the signal handlers. `next` counts the chunks already appended,
// and `completed` is set only when the body was completed.
struct ChunkFeed {
  SoupServerMessage* message;
  std::vector<std::string> chunks;
  bool holdOpen;
  std::function<void(StreamEnd)> onEnd;
  size_t next = 0;
  bool completed = false;
  // The client went away; nothing more can be written.
  bool finished = false;

  void end() {
    if (finished) return;
    finished = true;
    // Because `finished` is checked first, onEnd runs at most once even when both "finished" and
    // "disconnected" fire.
    if (onEnd) onEnd({next, completed});
  }

  static gboolean sendNext(gpointer data) {
    auto* feed = static_cast<ChunkFeed*>(data);
    // Removing the source makes GLib run the destroy notify, which frees this feed.
    if (feed->finished) return G_SOURCE_REMOVE;
    SoupMessageBody* body = soup_server_message_get_response_body(feed->message);
    const bool done = feed->next == feed->chunks.size();
    // With holdOpen, the timeout keeps firing every gap and does nothing, so the feed lives until
    // the client goes away.
    if (done && feed->holdOpen) return G_SOURCE_CONTINUE;
    if (done) {
      feed->completed = true;
      soup_message_body_complete(body);
    } else {
      const std::string& chunk = feed->chunks[feed->next++];
      soup_message_body_append(body, SOUP_MEMORY_COPY, chunk.data(), chunk.size());
    }
    // The message is paused between chunks, so unpausing lets libsoup write what was just appended
    // or the completion.
    soup_server_message_unpause(feed->message);
    return done ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
  }
};

}  // namespace

void streamChunks(SoupServerMessage* message, std::vector<std::string> chunks, unsigned gapMs,
                  bool holdOpen, std::function<void(StreamEnd)> onEnd) {
  soup_server_message_set_status(message, 200, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  // Chunked encoding, because the body's length is not known up front.
  soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
  soup_message_headers_set_content_type(headers, "text/event-stream", nullptr);
  // Without accumulation, the body does not keep chunks it has already written.
  soup_message_body_set_accumulate(soup_server_message_get_response_body(message), FALSE);
  // Pausing keeps libsoup from sending an empty body as soon as the handler returns.
  soup_server_message_pause(message);
  auto* feed = new ChunkFeed{message, std::move(chunks), holdOpen, std::move(onEnd)};
  // This reference keeps the message alive as long as the feed; the destroy notify releases it.
  g_object_ref(message);
  for (const char* ended : {"finished", "disconnected"}) {
    // The unary + turns the lambda into a plain function pointer for G_CALLBACK.
    g_signal_connect(message, ended, G_CALLBACK(+[](SoupServerMessage*, gpointer data) {
                       static_cast<ChunkFeed*>(data)->end();
                     }),
                     feed);
  }
  // The first chunk waits one gap too. With gapMs 5 and three chunks, chunks go out at about 5, 10
  // and 15 ms and the completion at about 20 ms.
  g_timeout_add_full(G_PRIORITY_DEFAULT, gapMs, &ChunkFeed::sendNext, feed, [](gpointer data) {
    auto* done = static_cast<ChunkFeed*>(data);
    // Disconnecting before the delete keeps a later signal from calling end() on a freed feed.
    g_signal_handlers_disconnect_by_data(done->message, done);
    g_object_unref(done->message);
    delete done;
  });
}

}  // namespace tessel::testing
