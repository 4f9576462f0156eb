/*
 * Speaks the Messages API for an engine that otherwise works in chat-completions messages.
 * toAnthropic reshapes the engine's message list into a separate system prompt and user and
 * assistant turns of content blocks, and marks the end of each for caching. post builds the
 * request body around that result, adds thinking and tools, and retries busy replies. create reads
 * a whole reply into a CompletionMessage. createStream hands the response to an
 * AnthropicEventDecoder, which keeps usage and open tool blocks across events and turns each event
 * into a Chunk.
 */
#include "quorix_app/core/chat/anthropic_client.h"

#include <algorithm>

#include "tessel/async/timer.h"
#include "tessel/json/json.h"

namespace quorix::chat {
namespace {

using tessel::Task;
using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;

constexpr std::string_view apiVersion = "2023-06-01";
// Room for the answer after the thinking; the service requires a limit.
constexpr int64_t answerTokens = 8192;
// The smallest thinking budget the service takes.
constexpr int64_t minThinkingBudget = 1024;
// These are the statuses post retries. The overloaded value is also set on a stream chunk whose
// error event reports overload.
constexpr int serviceUnavailable = 503;
constexpr int overloaded = 529;

// Gives 0 when the member is missing or is not an integer, so absent usage counts add nothing to a
// sum.
int64_t integerOf(const Value& object, std::string_view key) {
  const Value* found = object.find(key);
  const int64_t* number = found ? found->tryAs<int64_t>() : nullptr;
  return number ? *number : 0;
}

Value textBlock(std::string text) {
  return Value(Map{{"type", Value("text")}, {"text", Value(std::move(text))}});
}

// A picture as the service takes it: the bytes of a data URL, or the address of any other.
Value imageBlock(const std::string& url) {
  // A data URL such as data:image/png;base64,AAAA splits into media type image/png, the text
  // between the five-character scheme and the mark, and data AAAA, everything after the mark. Any
  // other URL, or a data URL without the mark, is passed on by address.
  constexpr std::string_view base64Mark = ";base64,";
  const size_t mark = url.find(base64Mark);
  if (url.starts_with("data:") && mark != std::string::npos) {
    return Value(
        Map{{"type", Value("image")},
            {"source", Value(Map{{"type", Value("base64")},
                                 {"media_type", Value(url.substr(5, mark - 5))},
                                 {"data", Value(url.substr(mark + base64Mark.size()))}})}});
  }
  return Value(Map{{"type", Value("image")},
                   {"source", Value(Map{{"type", Value("url")}, {"url", Value(url)}})}});
}

// Content may be a plain string or a list of parts. A string becomes one text block unless it is
// empty. From a list only text and image_url parts are kept. Any other shape gives no blocks,
// which makes toAnthropic drop the message.
List userBlocks(const Value& content) {
  List blocks;
  if (const std::string* text = content.tryAs<std::string>()) {
    if (!text->empty()) blocks.push_back(textBlock(*text));
    return blocks;
  }
  const List* parts = content.tryAs<List>();
  if (!parts) return blocks;
  for (const Value& part : *parts) {
    const std::string* type = textOf(part, "type");
    if (!type) continue;
    if (*type == "text") {
      if (const std::string* text = textOf(part, "text"); text && !text->empty())
        blocks.push_back(textBlock(*text));
    } else if (*type == "image_url") {
      const Value* image = part.find("image_url");
      if (const std::string* url = image ? textOf(*image, "url") : nullptr)
        blocks.push_back(imageBlock(*url));
    }
  }
  return blocks;
}

// A call's arguments as the object the service wants; text that is no object reads as none.
Value toolInput(const std::string& arguments) {
  // Text that fails to parse, or that parses to something other than an object, gives an empty
  // object instead of failing the whole request.
  try {
    Value parsed = tessel::json::parse(arguments);
    if (parsed.is<Map>()) return parsed;
  } catch (const tessel::Error&) {
    // A model's malformed arguments were answered as such; the call itself still stands.
  }
  return Value(Map{});
}

// Builds the assistant turn in the order thinking, text, tool_use. Thinking is kept only when both
// its text and its signature are strings. A call without an id or a name is skipped.
List assistantBlocks(const Value& message) {
  List blocks;
  // The signed thinking goes first, as the service wrote it.
  if (const Value* thinking = message.find(thinkingMember)) {
    const std::string* text = textOf(*thinking, "text");
    const std::string* signature = textOf(*thinking, "signature");
    if (text && signature) {
      blocks.push_back(Value(Map{{"type", Value("thinking")},
                                 {"thinking", Value(*text)},
                                 {"signature", Value(*signature)}}));
    }
  }
  if (const std::string* text = textOf(message, "content"); text && !text->empty())
    blocks.push_back(textBlock(*text));
  const Value* calls = message.find("tool_calls");
  const List* list = calls ? calls->tryAs<List>() : nullptr;
  // A missing or non-list tool_calls member iterates an empty list.
  for (const Value& call : list ? *list : List{}) {
    const Value* function = call.find("function");
    const std::string* id = textOf(call, "id");
    const std::string* name = function ? textOf(*function, "name") : nullptr;
    const std::string* arguments = function ? textOf(*function, "arguments") : nullptr;
    if (!id || !name) continue;
    blocks.push_back(Value(Map{{"type", Value("tool_use")},
                               {"id", Value(*id)},
                               {"name", Value(*name)},
                               {"input", toolInput(arguments ? *arguments : "")}}));
  }
  return blocks;
}

// A missing id or content becomes an empty string. toAnthropic puts this block into a user turn.
Value toolResultBlock(const Value& message) {
  const std::string* id = textOf(message, "tool_call_id");
  const std::string* content = textOf(message, "content");
  return Value(Map{{"type", Value("tool_result")},
                   {"tool_use_id", Value(id ? *id : "")},
                   {"content", Value(content ? *content : "")}});
}

// Marks the last block of `blocks` as the end of what the service may cache.
void markCached(List& blocks) {
  // An empty list has nothing to mark.
  if (blocks.empty()) return;
  Map block = blocks.back().as<Map>();
  // Thinking cannot be marked; it is cached with what follows it.
  if (const std::string* type = textOf(blocks.back(), "type"); type && *type == "thinking") return;
  // The copied map gets cache_control appended and then replaces the original block. Every block
  // built in this file is a map, so the as<Map> above holds for them.
  block.emplace_back("cache_control", Value(Map{{"type", Value("ephemeral")}}));
  blocks.back() = Value(std::move(block));
}

// A chat-completions tool definition as the service's.
Value toAnthropicTool(const Value& tool) {
  // A tool without a function member is passed on unchanged. Otherwise name, description and
  // parameters become name, description and input_schema. A missing parameters member gives a bare
  // object schema.
  const Value* function = tool.find("function");
  if (!function) return tool;
  Map converted;
  if (const std::string* name = textOf(*function, "name"))
    converted.emplace_back("name", Value(*name));
  if (const std::string* text = textOf(*function, "description"))
    converted.emplace_back("description", Value(*text));
  const Value* schema = function->find("parameters");
  converted.emplace_back("input_schema", schema ? *schema : Value(Map{{"type", Value("object")}}));
  return Value(std::move(converted));
}

// The service's stop reasons in the words the engine knows.
std::string finishReasonOf(const std::string& stopReason) {
  // Unknown reasons pass through unchanged, so the engine sees the service's own word.
  if (stopReason == "tool_use") return "tool_calls";
  if (stopReason == "max_tokens") return "length";
  if (stopReason == "end_turn" || stopReason == "stop_sequence") return "stop";
  return stopReason;
}

// The prompt count sums uncached input, cache writes and cache reads. For example input 10,
// creation 200 and read 300 give promptTokens 510 and cachedTokens 300.
void readInputUsage(const Value& usage, TokenUsage& into) {
  const int64_t cached = integerOf(usage, "cache_read_input_tokens");
  into.promptTokens =
      integerOf(usage, "input_tokens") + integerOf(usage, "cache_creation_input_tokens") + cached;
  into.cachedTokens = cached;
}

}  // namespace

// Roles other than system, assistant and tool are read as user content. Messages without a role,
// or whose blocks come out empty, are dropped.
AnthropicMessages toAnthropic(const List& messages) {
  AnthropicMessages converted;
  for (const Value& message : messages) {
    const std::string* role = textOf(message, "role");
    if (!role) continue;
    if (*role == "system") {
      if (const std::string* text = textOf(message, "content"); text && !text->empty())
        converted.system.push_back(textBlock(*text));
      continue;
    }
    const Value* content = message.find("content");
    List blocks = *role == "assistant" ? assistantBlocks(message)
                  : *role == "tool"    ? List{toolResultBlock(message)}
                  : content            ? userBlocks(*content)
                                       : List{};
    if (blocks.empty()) continue;
    const std::string turn = *role == "assistant" ? "assistant" : "user";
    // Turns of one side in a row are one turn, so tool results stay together.
    if (!converted.messages.empty() && *textOf(converted.messages.back(), "role") == turn) {
      // A turn's content is its last member, because each turn is built with role first and
      // content second. The new blocks are appended to that list and the turn is stored back.
      Map last = converted.messages.back().as<Map>();
      List joined = last.back().second.as<List>();
      std::ranges::move(blocks, std::back_inserter(joined));
      last.back().second = Value(std::move(joined));
      converted.messages.back() = Value(std::move(last));
      continue;
    }
    converted.messages.push_back(
        Value(Map{{"role", Value(turn)}, {"content", Value(std::move(blocks))}}));
  }
  // Marking waits until the turns are final. It is applied to the system prompt's last block and
  // to the last block of the last turn, so the cached prefix reaches the newest message.
  markCached(converted.system);
  if (!converted.messages.empty()) {
    Map last = converted.messages.back().as<Map>();
    List blocks = last.back().second.as<List>();
    markCached(blocks);
    last.back().second = Value(std::move(blocks));
    converted.messages.back() = Value(std::move(last));
  }
  return converted;
}

// Each payload yields exactly one chunk, which may carry nothing.
void AnthropicEventDecoder::take(std::vector<std::string>& payloads, std::vector<Chunk>& chunks) {
  for (const std::string& payload : payloads) chunks.push_back(read(payload));
}

Chunk AnthropicEventDecoder::read(const std::string& payload) {
  // A payload that fails to parse throws out of read and take.
  const Value event = tessel::json::parse(payload);
  const std::string* type = textOf(event, "type");
  Chunk chunk;
  if (!type) return chunk;
  // An event without an index reads as index 0.
  const int64_t index = integerOf(event, "index");
  if (*type == "message_start") {
    const Value* message = event.find("message");
    // The input counts and first output count are kept in usage_ and are not sent until
    // message_delta.
    if (const Value* usage = message ? message->find("usage") : nullptr) {
      readInputUsage(*usage, usage_);
      usage_.completionTokens = integerOf(*usage, "output_tokens");
    }
  } else if (*type == "content_block_start") {
    const Value* block = event.find("content_block");
    const std::string* kind = block ? textOf(*block, "type") : nullptr;
    if (kind && *kind == "tool_use") {
      // false marks a tool block whose input has not yet begun. Its id and name go out at once as
      // the start of a call, and the input follows in input_json_delta events.
      toolBlocks_[index] = false;
      const std::string* id = textOf(*block, "id");
      const std::string* name = textOf(*block, "name");
      chunk.toolCalls.push_back({.index = index, .id = id ? *id : "", .name = name ? *name : ""});
    } else if (kind && *kind == "text") {
      if (const std::string* text = textOf(*block, "text")) appendText(chunk.content, *text);
    } else if (kind && *kind == "thinking") {
      if (const std::string* text = textOf(*block, "thinking")) appendText(chunk.reasoning, *text);
    }
  } else if (*type == "content_block_delta") {
    const Value* delta = event.find("delta");
    const std::string* kind = delta ? textOf(*delta, "type") : nullptr;
    if (!kind) return chunk;
    if (*kind == "text_delta") {
      if (const std::string* text = textOf(*delta, "text")) chunk.content = *text;
    } else if (*kind == "thinking_delta") {
      if (const std::string* text = textOf(*delta, "thinking")) chunk.reasoning = *text;
    } else if (*kind == "signature_delta") {
      if (const std::string* text = textOf(*delta, "signature")) chunk.thinkingSignature = *text;
    } else if (*kind == "input_json_delta") {
      const std::string* json = textOf(*delta, "partial_json");
      if (json && !json->empty()) {
        // Once input has begun, content_block_stop adds no empty object for this block.
        toolBlocks_[index] = true;
        chunk.toolCalls.push_back({.index = index, .arguments = *json});
      }
    }
  } else if (*type == "content_block_stop") {
    // A call of a tool that takes nothing comes without input.
    if (const auto tool = toolBlocks_.find(index); tool != toolBlocks_.end() && !tool->second)
      chunk.toolCalls.push_back({.index = index, .arguments = "{}"});
  } else if (*type == "message_delta") {
    const Value* delta = event.find("delta");
    if (const std::string* reason = delta ? textOf(*delta, "stop_reason") : nullptr)
      chunk.finishReason = finishReasonOf(*reason);
    if (const Value* usage = event.find("usage")) {
      // A delta that repeats the input counts replaces the ones from message_start; otherwise
      // those stay. The output count is updated and the running total goes out on this chunk.
      if (usage->find("input_tokens")) readInputUsage(*usage, usage_);
      usage_.completionTokens = integerOf(*usage, "output_tokens");
      chunk.usage = usage_;
    }
  } else if (*type == "message_stop") {
    chunk.done = true;
  } else if (*type == "error") {
    // The error text is the message that errorObjectMessage finds, or else the raw payload. An
    // overload error also carries the overloaded status.
    chunk.error = errorObjectMessage(event).value_or(payload);
    chunk.errorBody = payload;
    const Value* error = event.find("error");
    if (const std::string* kind = error ? textOf(*error, "type") : nullptr;
        kind && *kind == "overloaded_error") {
      chunk.errorStatus = overloaded;
    }
  }
  // Anything else, such as the pings that keep the connection open, adds nothing.
  return chunk;
}

AnthropicClient::AnthropicClient(std::string baseUrl, std::string apiKey, int64_t thinkingBudget,
                                 RetryPolicy retry)
    : baseUrl_(std::move(baseUrl)),
      apiKey_(std::move(apiKey)),
      thinkingBudget_(thinkingBudget),
      retry_(retry) {}

// Every request carries the key, the API version and a JSON accept header. post adds the method,
// content type and body.
tessel::http::Request AnthropicClient::requestTo(std::string path) const {
  return {.url = baseUrl_ + path,
          .headers = {{"x-api-key", apiKey_},
                      {"anthropic-version", std::string(apiVersion)},
                      {"accept", "application/json"}}};
}

Task<tessel::http::ResponseStream> AnthropicClient::post(CompletionRequest request, bool stream) {
  AnthropicMessages converted = toAnthropic(request.messages);
  // A positive budget turns thinking on and is raised to at least the service minimum. A budget of
  // 500 becomes 1024, giving max_tokens 1024 + 8192 = 9216. A budget of 0 or less leaves thinking
  // off and max_tokens at 8192.
  const bool thinks = thinkingBudget_ > 0;
  const int64_t budget = std::max(thinkingBudget_, minThinkingBudget);
  Map body{{"model", Value(request.model)},
           {"max_tokens", Value(thinks ? budget + answerTokens : answerTokens)}};
  // An empty system list is left out of the body, and so is an empty or absent tool list below.
  if (!converted.system.empty()) body.emplace_back("system", Value(std::move(converted.system)));
  body.emplace_back("messages", Value(std::move(converted.messages)));
  body.emplace_back("stream", Value(stream));
  if (thinks) {
    body.emplace_back("thinking",
                      Value(Map{{"type", Value("enabled")}, {"budget_tokens", Value(budget)}}));
  }
  if (request.tools && !request.tools->empty()) {
    List tools;
    for (const Value& tool : *request.tools) tools.push_back(toAnthropicTool(tool));
    body.emplace_back("tools", Value(std::move(tools)));
  }

  tessel::http::Request http = requestTo("/messages");
  http.method = "POST";
  http.headers.emplace_back("content-type", "application/json");
  http.body = tessel::json::write(Value(std::move(body)));
  http.cancellable = request.cancellable;
  // With maxRetries 2, a 503 or 529 reply is tried three times in all, with a sleep of the
  // policy's delay after the first two attempts. The third such failure, or any other error
  // status, throws with the reply's body.
  for (int retries = 0;; ++retries) {
    tessel::http::ResponseStream response = co_await openRequest(http_, http);
    if (isSuccess(response.status)) co_return response;
    // Busy and overloaded pass; anything else would fail again.
    if ((response.status == serviceUnavailable || response.status == overloaded) &&
        retries < retry_.maxRetries) {
      co_await tessel::sleepFor(retry_.delayBefore(retries));
      continue;
    }
    throw failedReply(http, response, co_await response.readAll());
  }
}

// Joins all text blocks into content, which stays unset when there are none, and appends thinking
// to reasoning. Each tool_use becomes a call whose arguments are its input written back as JSON,
// or {} without input.
Task<CompletionMessage> AnthropicClient::create(CompletionRequest request) {
  tessel::http::ResponseStream response = co_await post(std::move(request), false);
  const Value reply = tessel::json::parse(co_await response.readAll());
  CompletionMessage message;
  const Value* content = reply.find("content");
  const List* blocks = content ? content->tryAs<List>() : nullptr;
  for (const Value& block : blocks ? *blocks : List{}) {
    const std::string* type = textOf(block, "type");
    if (!type) continue;
    if (*type == "text") {
      if (const std::string* text = textOf(block, "text")) {
        if (!message.content) message.content.emplace();
        *message.content += *text;
      }
    } else if (*type == "thinking") {
      if (const std::string* text = textOf(block, "thinking")) appendText(message.reasoning, *text);
    } else if (*type == "tool_use") {
      const std::string* id = textOf(block, "id");
      const std::string* name = textOf(block, "name");
      const Value* input = block.find("input");
      message.toolCalls.push_back(
          {id ? *id : "",
           {name ? *name : "", input ? tessel::json::write(*input) : std::string("{}")}});
    }
  }
  // Usage is read as in the stream, with the cached parts summed into the prompt count.
  if (const Value* usage = reply.find("usage")) {
    TokenUsage used;
    readInputUsage(*usage, used);
    used.completionTokens = integerOf(*usage, "output_tokens");
    message.usage = used;
  }
  co_return message;
}

// A new decoder serves each stream, because it holds the usage and tool blocks of one message.
Task<ChunkStream> AnthropicClient::createStream(CompletionRequest request) {
  co_return ChunkStream(co_await post(std::move(request), true),
                        std::make_unique<AnthropicEventDecoder>());
}

Task<std::vector<std::string>> AnthropicClient::listModels() {
  // The largest page the service hands out, so one request lists them all.
  const tessel::http::Request http = requestTo("/models?limit=1000");
  // Listing makes no retries; any error status throws with the body.
  tessel::http::ResponseStream response = co_await openRequest(http_, http);
  const std::string body = co_await response.readAll();
  if (!isSuccess(response.status)) throw failedReply(http, response, body);
  auto ids = modelNamesIn(body, "data", "id");
  // A reply that gives no name list throws instead of returning an empty list.
  if (!ids) throw tessel::Error("The service sent no model list");
  co_return std::move(*ids);
}

}  // namespace quorix::chat
