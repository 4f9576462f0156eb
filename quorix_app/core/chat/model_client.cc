/*
 * Shared pieces of the model clients: turning failed connections and replies into a `ServiceError`
 * with a message a person can act on, reading JSON replies, and turning a streamed reply body into
 * chunks. `openRequest` and `failedReply` build the errors that `plainMessage` later explains.
 * `ChunkStream::next` pulls body pieces through a `ChunkDecoder` into a queue. It hands queued
 * chunks out one at a time while it collects tool-call fragments in a `ToolCallAssembler`. It also
 * moves think-tagged text from each chunk's content to its reasoning.
 */
#include "quorix_app/core/chat/model_client.h"

#include <cmath>

#include "quorix_app/l10n/l10n.h"
#include "tessel/json/json.h"
#include "tessel/utils/short_id.h"

namespace quorix::chat {
namespace {

using tessel::Task;
using tessel::store::Value;

constexpr int tooManyRequests = 429;
constexpr int overloaded = 529;

// Builds the `what()` text, such as "POST <url> failed with status 429: <message>" followed by the
// body on a new line; a status of 0 (no reply at all) gives just " failed".
std::string describe(const std::string& method, const std::string& url, int status,
                     const std::string& message, const std::string& body) {
  std::string text = method + " " + url;
  text += status ? " failed with status " + std::to_string(status) : " failed";
  text += ": " + message;
  if (!body.empty()) text += "\n" + body;
  return text;
}

// Only the delay-seconds form counts: "120" gives 120. A value that does not start with digits
// leaves `end` at the start and gives none. A negative number also gives none.
std::optional<int64_t> secondsOf(const std::optional<std::string>& header) {
  if (!header) return std::nullopt;
  char* end = nullptr;
  const long long seconds = std::strtoll(header->c_str(), &end, 10);
  // The other form, an HTTP date, says nothing a person would act on sooner.
  if (end == header->c_str() || seconds < 0) return std::nullopt;
  return seconds;
}

}  // namespace

ServiceError::ServiceError(std::string url, std::string method, int status, std::string message,
                           std::string body)
    : Error(describe(method, url, status, message, body)),
      url(std::move(url)),
      method(std::move(method)),
      status(status),
      shortMessage(std::move(message)),
      body(std::move(body)) {}

std::string ServiceError::plainMessage() const {
  using l10n::l10n;
  // Status 0 is what `openRequest` uses for a failed connection; a client may have put a more
  // specific message in `unreachableMessage`.
  if (status == 0) return unreachableMessage.value_or(l10n.serviceUnreachable(shortMessage));
  // A reply with a success status whose body held an error object.
  if (status >= 200 && status < 300) return l10n.serviceReportedError(shortMessage);
  // The order matters: 529 and 429 are checked before the generic text. A 429 names its wait only
  // when `failedReply` could read one from retry-after.
  if (status == overloaded) return l10n.serviceOverloaded();
  if (status == tooManyRequests && retryAfterSeconds)
    return l10n.serviceRateLimitedFor(std::to_string(*retryAfterSeconds));
  if (status == tooManyRequests) return l10n.serviceRateLimited();
  return l10n.serviceStatusError(std::to_string(status), shortMessage);
}

// Takes either shape: `"error": "text"`, or `"error": {"message": "text"}`. Any other error value
// is returned as its JSON text rather than dropped.
std::optional<std::string> errorObjectMessage(const Value& body) {
  const Value* error = body.find("error");
  if (!error) return std::nullopt;
  // Some services send the message itself as the error.
  if (error->is<std::string>()) return error->as<std::string>();
  if (const Value* message = error->find("message"); message && message->is<std::string>()) {
    return message->as<std::string>();
  }
  return tessel::json::write(*error);
}

Task<tessel::http::ResponseStream> openRequest(tessel::http::HttpClient& http,
                                               tessel::http::Request request) {
  // Copied first because `request` is moved into `open` and is gone when the catch needs them.
  const std::string url = request.url;
  const std::string method = request.method;
  try {
    co_return co_await http.open(std::move(request));
  } catch (const tessel::CancelledError&) {
    throw;
  } catch (const tessel::Error& error) {
    // Status 0 marks "no reply", which `plainMessage` and `OllamaClient::open` test for.
    throw ServiceError(url, method, 0, error.message(), "");
  }
}

ServiceError failedReply(const tessel::http::Request& request,
                         const tessel::http::ResponseStream& response, const std::string& body) {
  // The status line's reason is the fallback when the body holds no readable error object.
  std::string message = response.reason;
  try {
    if (auto own = errorObjectMessage(tessel::json::parse(body))) message = std::move(*own);
  } catch (const tessel::Error&) {
    // Not JSON: the status line says enough.
  }
  ServiceError error(request.url, request.method, response.status, std::move(message), body);
  // Retry-after is read only for 429 replies; other statuses leave `retryAfterSeconds` empty.
  if (response.status == tooManyRequests)
    error.retryAfterSeconds = secondsOf(response.header("retry-after"));
  return error;
}

std::optional<std::vector<std::string>> modelNamesIn(const std::string& reply,
                                                     std::string_view listKey,
                                                     std::string_view nameKey) {
  const Value parsed = tessel::json::parse(reply);
  const Value* listed = parsed.find(listKey);
  const auto* models = listed ? listed->tryAs<tessel::store::List>() : nullptr;
  // A reply whose list member is missing or not a list gives none. An empty list gives an empty
  // vector, and entries without a text name are skipped.
  if (!models) return std::nullopt;
  std::vector<std::string> names;
  for (const Value& model : *models) {
    if (const std::string* name = textOf(model, nameKey)) names.push_back(*name);
  }
  return names;
}

bool isSuccess(int status) { return status >= 200 && status < 300; }

const std::string* textOf(const Value& object, std::string_view key) {
  const Value* found = object.find(key);
  return found ? found->tryAs<std::string>() : nullptr;
}

void EventStreamDecoder::feed(std::string_view bytes, std::vector<Chunk>& chunks) {
  std::vector<std::string> payloads;
  // The event decoder keeps partial events between calls. Only the data of events completed so far
  // reaches `take`, which the subclass implements.
  events_.feed(bytes, payloads);
  take(payloads, chunks);
}

void EventStreamDecoder::finish(std::vector<Chunk>& chunks) {
  std::vector<std::string> payloads;
  events_.finish(payloads);
  take(payloads, chunks);
}

void appendText(std::optional<std::string>& to, std::string_view text) {
  // Keeps `to` unset for empty text, so an empty piece never turns "no content" into an empty
  // content.
  if (text.empty()) return;
  if (to) {
    *to += text;
  } else {
    to.emplace(text);
  }
}

std::chrono::milliseconds RetryPolicy::delayBefore(int retry) const {
  // The wait grows geometrically: with the defaults, retry 0 waits 500 ms, retry 1 waits 750 ms
  // and retry 2 waits 1125 ms.
  return std::chrono::milliseconds(
      static_cast<int64_t>(static_cast<double>(firstDelay.count()) * std::pow(factor, retry)));
}

void ToolCallAssembler::add(const ToolCallDelta& delta) {
  // `operator[]` creates the call at a new index. Fragments of the same index extend one call, and
  // the map keeps the calls in index order.
  ToolCall& call = calls_[delta.index];
  // Some services repeat the id and name in every fragment; the first one counts.
  if (call.id.empty()) call.id = delta.id;
  if (call.function.name.empty()) call.function.name = delta.name;
  call.function.arguments += delta.arguments;
}

std::vector<ToolCall> ToolCallAssembler::calls() const {
  std::vector<ToolCall> whole;
  for (const auto& [index, call] : calls_) {
    whole.push_back(call);
    // The generated id goes only into the returned copy; the stored call keeps its empty id.
    if (whole.back().id.empty()) whole.back().id = "call_" + tessel::shortId();
  }
  return whole;
}

Task<std::optional<Chunk>> ChunkStream::next() {
  while (true) {
    // Queued chunks are handed out before any more of the body is read, so chunks come out in
    // arrival order.
    while (!chunks_.empty()) {
      Chunk chunk = std::move(chunks_.front());
      chunks_.pop_front();
      if (chunk.finishReason) finishReason_ = chunk.finishReason;
      if (chunk.finishReason || chunk.done) complete_ = true;
      // Finish reason, completion and tool fragments are recorded before the error check, so they
      // stand even when this chunk throws.
      for (const ToolCallDelta& delta : chunk.toolCalls) toolCalls_.add(delta);
      // Gateways report failures inside a successful stream; that is no answer.
      if (chunk.error) {
        // An in-stream error uses its own status when it names one, otherwise the reply's status,
        // which is usually a success.
        throw ServiceError(response_.url, "POST", chunk.errorStatus.value_or(response_.status),
                           *chunk.error, chunk.errorBody);
      }
      if (chunk.content) {
        const AnswerParts parts = thinking_.feed(*chunk.content);
        appendText(chunk.reasoning, parts.reasoning);
        // Content is cleared and refilled with only the answer part. If the chunk was all
        // thinking, `content` stays unset and the text is in `reasoning`.
        chunk.content.reset();
        appendText(chunk.content, parts.answer);
      }
      co_return chunk;
    }
    if (ended_) {
      // What the splitter held back as a possible tag ends the answer or the thinking.
      const AnswerParts rest = thinking_.finish();
      // Once the body has ended and the splitter holds nothing, the stream is over.
      if (rest.answer.empty() && rest.reasoning.empty()) co_return std::nullopt;
      Chunk last;
      appendText(last.content, rest.answer);
      appendText(last.reasoning, rest.reasoning);
      co_return last;
    }
    std::vector<Chunk> decoded;
    // A read with no piece means the body has ended. The decoder is then told to flush what it
    // holds, and the stream is marked ended.
    if (auto piece = co_await response_.read()) {
      decoder_->feed(*piece, decoded);
    } else {
      decoder_->finish(decoded);
      ended_ = true;
    }
    chunks_.insert(chunks_.end(), std::make_move_iterator(decoded.begin()),
                   std::make_move_iterator(decoded.end()));
  }
}

}  // namespace quorix::chat
