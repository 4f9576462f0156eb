/*
 * Serves a scripted model API over a loopback server. One handler per prefix records each request
 * with its method, path, lower-cased headers and body, then takes the first reply queued for that
 * exact path whose condition matches the body, removing it so each reply answers once. Replies
 * with chunks are streamed and the way each stream ended is recorded; the static helpers build
 * such chunk lists as chat-completion SSE events.
 */
#include "support/fake_model_service.h"

#include <algorithm>
#include <optional>

#include "tessel/json/json.h"

namespace tessel::testing {

FakeModelService::FakeModelService() {
  // Services with their own API serve it under /api.
  for (const char* prefix : {"/v1", "/api"})
    server_.handle(prefix, [this](SoupServerMessage* message) {
      Recorded request;
      request.method = soup_server_message_get_method(message);
      request.path = g_uri_get_path(soup_server_message_get_uri(message));
      SoupMessageHeadersIter iter;
      soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
      const char* name = nullptr;
      const char* value = nullptr;
      while (soup_message_headers_iter_next(&iter, &name, &value)) {
        gchar* lower = g_ascii_strdown(name, -1);
        // Lower-casing lets tests look headers up whatever the client's spelling; a repeated
        // header keeps its last value.
        request.headers[lower] = value;
        g_free(lower);
      }
      SoupMessageBody* body = soup_server_message_get_request_body(message);
      if (body->length > 0) request.body.assign(body->data, static_cast<size_t>(body->length));
      requests_.push_back(request);

      // operator[] creates an empty queue for an unscripted path, which then falls through to the
      // 500 reply.
      auto& queue = replies_[request.path];
      const auto scripted = std::find_if(queue.begin(), queue.end(), [&](const Reply& reply) {
        // An empty whenBodyContains is found at position 0 of any body, so an unconditional reply
        // matches every request.
        return request.body.find(reply.whenBodyContains) != std::string::npos;
      });
      // The 500 with an error body makes an unscripted request fail on the client side.
      if (scripted == queue.end()) {
        LoopbackServer::reply(message, 500, "{\"error\":{\"message\":\"no reply scripted\"}}",
                              "application/json");
        return;
      }
      Reply reply = std::move(*scripted);
      queue.erase(scripted);
      for (const auto& [name, value] : reply.headers) {
        soup_message_headers_append(soup_server_message_get_response_headers(message), name.c_str(),
                                    value.c_str());
      }
      if (reply.chunks.empty()) {
        LoopbackServer::reply(message, reply.status, reply.body, reply.contentType.c_str());
      } else {
        streamChunks(message, std::move(reply.chunks), reply.chunkGapMs, reply.holdOpen,
                     [this](StreamEnd end) { streamEnds_.push_back(end); });
      }
    });
}

void FakeModelService::enqueue(const std::string& path, Reply reply) {
  // The prefix is added here, so enqueue("/chat/completions", r) scripts "/v1/chat/completions".
  enqueueAt("/v1" + path, std::move(reply));
}

void FakeModelService::enqueueAt(const std::string& path, Reply reply) {
  replies_[path].push_back(std::move(reply));
}

std::string FakeModelService::deltaChunk(const std::string& member, const std::string& text) {
  return json::write(store::Value(store::Map{
      {"choices", store::Value(store::List{store::Value(store::Map{
                      {"delta", store::Value(store::Map{{member, store::Value(text)}})}})})}}));
}

std::string FakeModelService::chunkEvent(const std::string& piece) {
  return "data: " + deltaChunk("content", piece) + "\n\n";
}

FakeModelService::Reply FakeModelService::streamOfChunks(const std::vector<std::string>& chunks,
                                                         bool cut) {
  Reply reply;
  for (const auto& chunk : chunks) reply.chunks.push_back("data: " + chunk + "\n\n");
  if (!cut) reply.chunks.push_back("data: [DONE]\n\n");
  return reply;
}

FakeModelService::Reply FakeModelService::toolCallStream(const std::vector<StreamedCall>& calls,
                                                         const std::string& text) {
  using store::List;
  using store::Map;
  using store::Value;
  // Builds one chunk whose delta holds a single tool-call fragment for call `index`; the id and
  // type go only into a call's first fragment, the one carrying its name.
  const auto fragment = [](size_t index, Map function, std::optional<std::string> id) {
    Map call{{"index", Value(static_cast<int64_t>(index))}};
    if (id) call.emplace_back("id", Value(*id)), call.emplace_back("type", Value("function"));
    call.emplace_back("function", Value(std::move(function)));
    return json::write(Value(
        Map{{"choices",
             Value(List{Value(Map{
                 {"delta", Value(Map{{"tool_calls", Value(List{Value(std::move(call))})}})}})})}}));
  };
  std::vector<std::string> chunks;
  if (!text.empty()) chunks.push_back(deltaChunk("content", text));
  for (size_t i = 0; i < calls.size(); ++i) {
    chunks.push_back(
        fragment(i, Map{{"name", Value(calls[i].name)}, {"arguments", Value("")}}, calls[i].id));
  }
  constexpr size_t pieces = 3;
  for (size_t piece = 0; piece < pieces; ++piece) {
    for (size_t i = 0; i < calls.size(); ++i) {
      const std::string& arguments = calls[i].arguments;
      // Ceiling division splits arguments into at most three pieces: 7 bytes give size 3 and
      // pieces [0,3), [3,6), [6,7); 2 bytes give size 1 and only two pieces, the third skipped
      // below; empty arguments give size 0 and send no piece at all, since 0 >= 0.
      const size_t size = (arguments.size() + pieces - 1) / pieces;
      if (piece * size >= arguments.size()) continue;
      chunks.push_back(
          fragment(i, Map{{"arguments", Value(arguments.substr(piece * size, size))}}, {}));
    }
  }
  // The last chunk has an empty delta and the finish reason; streamOfChunks then adds [DONE] after
  // it.
  chunks.push_back(R"({"choices":[{"delta":{},"finish_reason":"tool_calls"}]})");
  return streamOfChunks(chunks);
}

FakeModelService::Reply FakeModelService::streamOf(const std::vector<std::string>& pieces) {
  Reply reply;
  for (const auto& piece : pieces) reply.chunks.push_back(chunkEvent(piece));
  reply.chunks.push_back("data: [DONE]\n\n");
  return reply;
}

}  // namespace tessel::testing
