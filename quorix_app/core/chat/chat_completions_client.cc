/*
 * Speaks the chat-completions protocol. post builds the body from fixed sampling values, the
 * messages, the tools and then the client's extra members, and it retries 503 replies. Through the
 * shared ServiceQuirks it also learns, per service, whether a stream may ask for usage. create
 * reads a whole reply and runs the content through ThinkTagSplitter. createStream pairs the
 * response with an SseChunkDecoder, whose ChunkParser reads each event into a Chunk.
 */
#include "quorix_app/core/chat/chat_completions_client.h"

#include <simdjson.h>

#include <algorithm>
#include <array>

#include "tessel/async/timer.h"
#include "tessel/json/json.h"

namespace quorix::chat {
namespace {

using tessel::Task;
using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;

constexpr int badRequest = 400;
constexpr int serviceUnavailable = 503;

// Gives null when choices is missing, is not a list, or is empty.
const Value* firstChoice(const Value& response) {
  const Value* choices = response.find("choices");
  if (!choices || !choices->is<List>() || choices->as<List>().empty()) return nullptr;
  return &choices->as<List>().front();
}

// Both counts must be integers; either one missing gives no usage rather than a partial count.
std::optional<TokenUsage> usageOf(const Value& response) {
  const Value* usage = response.find("usage");
  const Value* prompt = usage ? usage->find("prompt_tokens") : nullptr;
  const Value* completion = usage ? usage->find("completion_tokens") : nullptr;
  if (!prompt || !completion || !prompt->is<int64_t>() || !completion->is<int64_t>())
    return std::nullopt;
  return TokenUsage{prompt->as<int64_t>(), completion->as<int64_t>()};
}

// The members a message or delta carries its thinking in: DeepSeek and vLLM name it
// reasoning_content, others reasoning.
constexpr std::array<const char*, 2> reasoningMembers{"reasoning_content", "reasoning"};

// The first member holding a string wins, so reasoning_content is preferred when both are sent.
// simdjson's get returns a false error code on success, hence the negation.
std::optional<std::string_view> reasoningOf(simdjson::dom::element delta) {
  for (const char* name : reasoningMembers) {
    std::string_view text;
    if (!delta[name].get(text)) return text;
  }
  return std::nullopt;
}

// Services that send a whole call at once may leave out its index; its place then serves.
std::vector<ToolCallDelta> toolCallDeltas(simdjson::dom::array calls) {
  std::vector<ToolCallDelta> deltas;
  for (simdjson::dom::element call : calls) {
    // The default index is the call's position, so a second call without an index gets 1. An index
    // member, when present, replaces it.
    ToolCallDelta delta{.index = static_cast<int64_t>(deltas.size())};
    (void)call["index"].get(delta.index);
    std::string_view text;
    if (!call["id"].get(text)) delta.id = text;
    if (!call.at_pointer("/function/name").get(text)) delta.name = text;
    if (!call.at_pointer("/function/arguments").get(text)) delta.arguments = text;
    deltas.push_back(std::move(delta));
  }
  return deltas;
}

}  // namespace

ChatCompletionsClient::ChatCompletionsClient(std::string baseUrl, std::string apiKey,
                                             RetryPolicy retry,
                                             std::shared_ptr<ServiceQuirks> quirks, Map extraBody)
    : baseUrl_(std::move(baseUrl)),
      apiKey_(std::move(apiKey)),
      retry_(retry),
      quirks_(std::move(quirks)),
      extraBody_(std::move(extraBody)) {}

Task<tessel::http::ResponseStream> ChatCompletionsClient::post(CompletionRequest request,
                                                               bool stream) {
  // The sampling values are fixed defaults that extraBody_ can override.
  Map body{{"model", Value(request.model)},   {"messages", Value(std::move(request.messages))},
           {"frequency_penalty", Value(0.0)}, {"n", Value(1)},
           {"presence_penalty", Value(0.0)},  {"stream", Value(stream)},
           {"temperature", Value(1.0)},       {"top_p", Value(1.0)}};
  if (request.tools) body.emplace_back("tools", Value(std::move(*request.tools)));
  // An extra member replaces a same-named member in place or is appended, so an extra temperature
  // of 0.2 overrides the default 1.0.
  for (const auto& [name, value] : extraBody_) {
    const auto same = std::ranges::find(body, name, &Map::value_type::first);
    if (same == body.end()) {
      body.emplace_back(name, value);
    } else {
      same->second = value;
    }
  }
  // A stream reports what it used only when asked; some services refuse the asking.
  bool askUsage = stream && !quirks_->refusesStreamOptions;
  // The body can be written with or without stream_options, so a refused request can be resent
  // without the option.
  const auto bodyText = [&body](bool withUsage) {
    if (!withUsage) return tessel::json::write(Value(body));
    Map asking = body;
    asking.emplace_back("stream_options", Value(Map{{"include_usage", Value(true)}}));
    return tessel::json::write(Value(std::move(asking)));
  };

  tessel::http::Request http{.method = "POST",
                             .url = baseUrl_ + "/chat/completions",
                             .headers = {{"content-type", "application/json"},
                                         {"accept", "application/json"},
                                         {"OpenAI-Beta", "assistants=v2"}},
                             .body = bodyText(askUsage),
                             .cancellable = request.cancellable};
  // An empty key sends no authorization header.
  if (!apiKey_.empty()) http.headers.emplace_back("authorization", "Bearer " + apiKey_);

  // With maxRetries 2, a 503 is tried three times in all. Other failures read the body first. A
  // 400 naming stream_options while usage was asked marks the service in the shared quirks, so
  // later streams skip the option, and the request is resent at once without it, with no delay.
  for (int retries = 0;; ++retries) {
    tessel::http::ResponseStream response = co_await openRequest(http_, http);
    if (isSuccess(response.status)) co_return response;
    if (response.status == serviceUnavailable && retries < retry_.maxRetries) {
      co_await tessel::sleepFor(retry_.delayBefore(retries));
      continue;
    }
    const std::string replyBody = co_await response.readAll();
    if (askUsage && response.status == badRequest &&
        replyBody.find("stream_options") != std::string::npos) {
      quirks_->refusesStreamOptions = true;
      askUsage = false;
      http.body = bodyText(false);
      continue;
    }
    throw failedReply(http, response, replyBody);
  }
}

Task<CompletionMessage> ChatCompletionsClient::create(CompletionRequest request) {
  tessel::http::ResponseStream response = co_await post(std::move(request), false);
  const Value reply = tessel::json::parse(co_await response.readAll());
  CompletionMessage message;
  const Value* choice = firstChoice(reply);
  const Value* content = choice ? choice->find("message") : nullptr;
  // A reply without a first choice's message gives an empty message with no usage.
  if (!content) co_return message;
  message.usage = usageOf(reply);
  for (const char* name : reasoningMembers) {
    const Value* text = content->find(name);
    if (text && text->is<std::string>()) {
      appendText(message.reasoning, text->as<std::string>());
      break;
    }
  }
  // The content goes through feed and then finish. The answer parts of both become content, and
  // their reasoning parts are appended after any reasoning taken from a member.
  if (const Value* text = content->find("content"); text && text->is<std::string>()) {
    ThinkTagSplitter thinking;
    const AnswerParts parts = thinking.feed(text->as<std::string>());
    const AnswerParts rest = thinking.finish();
    message.content = parts.answer + rest.answer;
    appendText(message.reasoning, parts.reasoning + rest.reasoning);
  }
  if (const Value* calls = content->find("tool_calls"); calls && calls->is<List>()) {
    for (const Value& call : calls->as<List>())
      message.toolCalls.push_back(ToolCall::fromJson(call));
  }
  co_return message;
}

Task<ChunkStream> ChatCompletionsClient::createStream(CompletionRequest request) {
  co_return ChunkStream(co_await post(std::move(request), true),
                        std::make_unique<SseChunkDecoder>());
}

Task<std::vector<std::string>> ChatCompletionsClient::listModels() {
  // Unlike post, listing always sends the authorization header, even with an empty key.
  tessel::http::Request request{.url = baseUrl_ + "/models",
                                .headers = {{"Authorization", "Bearer " + apiKey_}}};
  tessel::http::ResponseStream response = co_await openRequest(http_, request);
  const std::string body = co_await response.readAll();
  if (!isSuccess(response.status)) throw failedReply(request, response, body);
  auto ids = modelNamesIn(body, "data", "id");
  if (!ids) throw tessel::Error("get models list failed");
  co_return std::move(*ids);
}

// One simdjson parser is kept and reused for every chunk this parser reads.
ChunkParser::ChunkParser() : parser_(std::make_unique<simdjson::dom::parser>()) {}
ChunkParser::ChunkParser(ChunkParser&&) noexcept = default;
ChunkParser::~ChunkParser() = default;

Chunk ChunkParser::parse(std::string_view payload) {
  simdjson::dom::element chunk;
  // JSON that does not parse throws with the payload in the message.
  if (parser_->parse(payload.data(), payload.size()).get(chunk)) {
    throw tessel::Error("Malformed stream chunk: " + std::string(payload));
  }
  Chunk parsed;
  // An error member takes precedence over everything else in the chunk. Its text is the string
  // message, or the whole error object written as JSON when there is no string message.
  if (simdjson::dom::element error; !chunk["error"].get(error)) {
    std::string_view message;
    parsed.error =
        error["message"].get(message) ? simdjson::to_string(error) : std::string(message);
    return parsed;
  }
  // A chunk without choices (usage at the end, an annotation first) adds nothing else.
  if (simdjson::dom::element delta; !chunk.at_pointer("/choices/0/delta").get(delta)) {
    std::string_view content;
    if (!delta["content"].get(content)) parsed.content.emplace(content);
    if (const auto reasoning = reasoningOf(delta)) appendText(parsed.reasoning, *reasoning);
    if (simdjson::dom::array calls; !delta["tool_calls"].get(calls))
      parsed.toolCalls = toolCallDeltas(calls);
  }
  if (std::string_view reason; !chunk.at_pointer("/choices/0/finish_reason").get(reason))
    parsed.finishReason.emplace(reason);
  // Usage needs both counts, and it is read even from a final chunk that has no choices.
  int64_t prompt = 0;
  int64_t completion = 0;
  if (!chunk.at_pointer("/usage/prompt_tokens").get(prompt) &&
      !chunk.at_pointer("/usage/completion_tokens").get(completion)) {
    parsed.usage = TokenUsage{prompt, completion};
  }
  return parsed;
}

void SseChunkDecoder::take(std::vector<std::string>& payloads, std::vector<Chunk>& chunks) {
  for (const std::string& payload : payloads) {
    // The [DONE] payload gives a done chunk and is not parsed as JSON.
    if (payload.ends_with("[DONE]")) {
      chunks.push_back(Chunk{.done = true});
      continue;
    }
    Chunk chunk = parser_.parse(payload);
    // An error chunk keeps the raw payload in errorBody.
    if (chunk.error) chunk.errorBody = payload;
    chunks.push_back(std::move(chunk));
  }
}

}  // namespace quorix::chat
