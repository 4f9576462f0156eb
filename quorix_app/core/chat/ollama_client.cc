/*
 * A model client for Ollama's own chat API. `toOllama` rewrites chat-completions messages into
 * Ollama's form, and `OllamaLineDecoder` turns its newline-delimited JSON replies back into the
 * shared chunks. `OllamaClient::post` first asks `/api/show` what a model can do, caching each
 * successful answer per model. It uses those facts to decide whether to send thinking, tool and
 * context options, and then opens `/api/chat`. Both streamed and whole answers go through the same
 * line decoder; `open` turns a connection failure into a note that the server is not running at
 * the configured address.
 */
#include "quorix_app/core/chat/ollama_client.h"

#include <algorithm>

#include "quorix_app/l10n/l10n.h"
#include "tessel/json/json.h"

namespace quorix::chat {
namespace {

using tessel::Task;
using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;

const List* listOf(const Value& object, std::string_view key) {
  const Value* found = object.find(key);
  return found ? found->tryAs<List>() : nullptr;
}

// A user message's text and the bytes of its pictures; pictures by address are left out,
// since the server fetches nothing.
void readUserContent(const Value& content, std::string& text, List& images) {
  // Plain-string content is taken as the whole text, and there are then no images.
  if (const std::string* plain = content.tryAs<std::string>()) {
    text = *plain;
    return;
  }
  const List* parts = content.tryAs<List>();
  for (const Value& part : parts ? *parts : List{}) {
    const std::string* type = textOf(part, "type");
    if (type && *type == "text") {
      if (const std::string* piece = textOf(part, "text"))
        text += (text.empty() ? "" : "\n") + *piece;
    } else if (type && *type == "image_url") {
      const Value* image = part.find("image_url");
      const std::string* url = image ? textOf(*image, "url") : nullptr;
      const size_t mark = url ? url->find(";base64,") : std::string::npos;
      // Only data URLs are kept. The base64 after ";base64," (8 characters long, hence `mark + 8`)
      // is the image, and every other URL is dropped.
      if (url && url->starts_with("data:") && mark != std::string::npos)
        images.push_back(Value(url->substr(mark + 8)));
    }
  }
}

Value toolCallOf(const Value& call) {
  const Value* function = call.find("function");
  const std::string* name = function ? textOf(*function, "name") : nullptr;
  const std::string* arguments = function ? textOf(*function, "arguments") : nullptr;
  Value input = Value(Map{});
  try {
    if (arguments && !arguments->empty()) input = tessel::json::parse(*arguments);
  } catch (const tessel::Error&) {
    // A model's malformed arguments were answered as such; the call itself still stands.
  }
  // Empty, malformed or non-object arguments all become `{}`. The result carries no id, only the
  // function's name and arguments.
  if (!input.is<Map>()) input = Value(Map{});
  return Value(Map{{"function", Value(Map{{"name", Value(name ? *name : "")},
                                          {"arguments", std::move(input)}})}});
}

// The context length in a model's facts, under whichever architecture names it.
std::optional<int64_t> contextLengthIn(const Value& info) {
  const Map* members = info.tryAs<Map>();
  for (const auto& [key, value] : members ? *members : Map{}) {
    // The first integer member whose key ends in ".context_length" is taken. For example,
    // "llama.context_length": 8192 gives 8192.
    if (key.ends_with(".context_length") && value.is<int64_t>()) return value.as<int64_t>();
  }
  return std::nullopt;
}

// The usage of the final line, when it reports one.
std::optional<TokenUsage> usageOf(const Value& line) {
  const Value* prompt = line.find("prompt_eval_count");
  const Value* completion = line.find("eval_count");
  // Both counts must be integers, or there is no usage at all.
  if (!prompt || !completion || !prompt->is<int64_t>() || !completion->is<int64_t>())
    return std::nullopt;
  return TokenUsage{prompt->as<int64_t>(), completion->as<int64_t>()};
}

}  // namespace

List toOllama(const List& messages) {
  List converted;
  // Tool answers name their tool; the calls they answer say which it was.
  std::map<std::string, std::string> toolNames;
  for (const Value& message : messages) {
    const std::string* role = textOf(message, "role");
    // A message without a text role is left out of the converted list.
    if (!role) continue;
    Map turn{{"role", Value(*role)}};
    if (*role == "user") {
      std::string text;
      List images;
      if (const Value* content = message.find("content")) readUserContent(*content, text, images);
      turn.emplace_back("content", Value(std::move(text)));
      if (!images.empty()) turn.emplace_back("images", Value(std::move(images)));
    } else {
      const std::string* content = textOf(message, "content");
      // Non-user content that is not a string, such as a list of parts, is sent as an empty text.
      turn.emplace_back("content", Value(content ? *content : ""));
    }
    if (const List* calls = listOf(message, "tool_calls")) {
      List sent;
      for (const Value& call : *calls) {
        const std::string* id = textOf(call, "id");
        const Value* function = call.find("function");
        const std::string* name = function ? textOf(*function, "name") : nullptr;
        // Filled in message order, so a tool answer finds its name only when its call came earlier
        // in the list.
        if (id && name) toolNames[*id] = *name;
        sent.push_back(toolCallOf(call));
      }
      turn.emplace_back("tool_calls", Value(std::move(sent)));
    }
    if (*role == "tool") {
      const std::string* id = textOf(message, "tool_call_id");
      // An answer whose id matches no earlier call is sent without `tool_name`.
      if (const auto name = id ? toolNames.find(*id) : toolNames.end(); name != toolNames.end())
        turn.emplace_back("tool_name", Value(name->second));
    }
    converted.push_back(Value(std::move(turn)));
  }
  return converted;
}

void OllamaLineDecoder::feed(std::string_view bytes, std::vector<Chunk>& chunks) {
  partial_ += bytes;
  size_t start = 0;
  // Each full line becomes one chunk, and blank lines are skipped. For example, feeding `{a}\n{b`
  // emits `{a}` and keeps `{b`; a later `}\n` completes `{b}`.
  for (size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string_view line = std::string_view(partial_).substr(start, end - start);
    if (line.find_first_not_of(" \t\r") != std::string_view::npos) chunks.push_back(read(line));
  }
  // Only the unfinished tail stays buffered for the next feed.
  partial_.erase(0, start);
}

void OllamaLineDecoder::finish(std::vector<Chunk>& chunks) {
  // A last line without its line end still counts.
  if (partial_.find_first_not_of(" \t\r") != std::string::npos) chunks.push_back(read(partial_));
  partial_.clear();
}

Chunk OllamaLineDecoder::read(std::string_view line) {
  const Value parsed = tessel::json::parse(line);
  Chunk chunk;
  if (const std::string* error = textOf(parsed, "error")) {
    chunk.error = *error;
    chunk.errorBody = std::string(line);
    // An error line carries nothing else; its whole line becomes the error body that `ChunkStream`
    // and `create` put into a ServiceError.
    return chunk;
  }
  if (const Value* message = parsed.find("message")) {
    if (const std::string* text = textOf(*message, "content")) appendText(chunk.content, *text);
    if (const std::string* text = textOf(*message, "thinking")) appendText(chunk.reasoning, *text);
    // Calls come whole, each in its own place.
    if (const List* calls = listOf(*message, "tool_calls")) {
      for (const Value& call : *calls) {
        const Value* function = call.find("function");
        const std::string* name = function ? textOf(*function, "name") : nullptr;
        const Value* arguments = function ? function->find("arguments") : nullptr;
        const std::string* id = textOf(call, "id");
        chunk.toolCalls.push_back(
            {.index = calls_++,
             .id = id ? *id : "",
             .name = name ? *name : "",
             .arguments = arguments ? tessel::json::write(*arguments) : "{}"});
      }
    }
  }
  if (const Value* done = parsed.find("done"); done && done->is<bool>() && done->as<bool>()) {
    const std::string* reason = textOf(parsed, "done_reason");
    // The server says "stop" also after calls; the engine reads calls by their reason.
    chunk.finishReason = calls_ ? "tool_calls" : reason ? *reason : "stop";
    chunk.usage = usageOf(parsed);
  }
  return chunk;
}

OllamaClient::OllamaClient(std::string baseUrl, int64_t contextLength)
    : baseUrl_(std::move(baseUrl)), contextLength_(contextLength) {
  // The address may be given as that of the server's OpenAI-compatible layer.
  while (baseUrl_.ends_with('/')) baseUrl_.pop_back();
  // Trailing slashes go first, so "host/v1/" and "host/v1" both become "host".
  if (baseUrl_.ends_with("/v1")) baseUrl_.resize(baseUrl_.size() - 3);
}

Task<tessel::http::ResponseStream> OllamaClient::open(tessel::http::Request request) {
  try {
    co_return co_await openRequest(http_, std::move(request));
  } catch (const ServiceError& error) {
    // Only a failed connection (status 0) gets the not-running message; replies with a status pass
    // through unchanged.
    if (error.status != 0) throw;
    // Copied because the caught error is const and the message must be added to it.
    ServiceError notRunning = error;
    notRunning.unreachableMessage = l10n::l10n.ollamaNotRunning(baseUrl_);
    throw notRunning;
  }
}

Task<OllamaClient::ModelFacts> OllamaClient::factsOf(std::string model, GCancellable* cancellable) {
  // A cached answer saves the extra request on every send to the same model.
  if (const auto known = facts_.find(model); known != facts_.end()) co_return known->second;
  tessel::http::Request request{.method = "POST",
                                .url = baseUrl_ + "/api/show",
                                .headers = {{"content-type", "application/json"}},
                                .body = tessel::json::write(Value(Map{{"model", Value(model)}})),
                                .cancellable = cancellable};
  tessel::http::ResponseStream response = co_await open(request);
  const std::string body = co_await response.readAll();
  ModelFacts facts;
  // A server too old to describe the model is asked for nothing it might refuse.
  if (!isSuccess(response.status)) co_return facts;
  try {
    const Value reply = tessel::json::parse(body);
    if (const Value* info = reply.find("model_info")) facts.contextLength = contextLengthIn(*info);
    if (const List* capabilities = listOf(reply, "capabilities")) {
      facts.thinks = std::ranges::find(*capabilities, Value("thinking")) != capabilities->end();
      facts.usesTools = std::ranges::find(*capabilities, Value("tools")) != capabilities->end();
    }
  } catch (const tessel::Error&) {
    // Unreadable facts are returned empty and not cached, the same as a refused request.
    co_return facts;
  }
  facts_[model] = facts;
  co_return facts;
}

Task<tessel::http::ResponseStream> OllamaClient::post(CompletionRequest request, bool stream) {
  const ModelFacts facts = co_await factsOf(request.model, request.cancellable);
  Map body{{"model", Value(request.model)},
           {"messages", Value(toOllama(request.messages))},
           {"stream", Value(stream)}};
  // Sent whenever the server listed capabilities: "think": false when thinking is not among them,
  // and nothing when the capabilities were never known.
  if (facts.thinks) body.emplace_back("think", Value(*facts.thinks));
  // A model without tools refuses a request that offers some.
  if (request.tools && !request.tools->empty() && facts.usesTools.value_or(true))
    body.emplace_back("tools", Value(*request.tools));
  const std::optional<int64_t> context =
      contextLength_ > 0 ? std::optional(contextLength_) : facts.contextLength;
  if (context) body.emplace_back("options", Value(Map{{"num_ctx", Value(*context)}}));

  tessel::http::Request http{.method = "POST",
                             .url = baseUrl_ + "/api/chat",
                             .headers = {{"content-type", "application/json"}},
                             .body = tessel::json::write(Value(std::move(body))),
                             .cancellable = request.cancellable};
  tessel::http::ResponseStream response = co_await open(http);
  if (isSuccess(response.status)) co_return response;
  // The body is read only on failure, so `failedReply` can quote the server's error.
  throw failedReply(http, response, co_await response.readAll());
}

Task<CompletionMessage> OllamaClient::create(CompletionRequest request) {
  tessel::http::ResponseStream response = co_await post(std::move(request), false);
  OllamaLineDecoder decoder;
  std::vector<Chunk> chunks;
  // A reply that is not streamed is one JSON object. The line decoder reads it the same way as a
  // stream, and `finish` takes it even without a final newline.
  decoder.feed(co_await response.readAll(), chunks);
  decoder.finish(chunks);
  CompletionMessage message;
  ToolCallAssembler calls;
  for (const Chunk& chunk : chunks) {
    if (chunk.error)
      throw ServiceError(response.url, "POST", response.status, *chunk.error, chunk.errorBody);
    if (chunk.content) appendText(message.content, *chunk.content);
    if (chunk.reasoning) appendText(message.reasoning, *chunk.reasoning);
    if (chunk.usage) message.usage = chunk.usage;
    for (const ToolCallDelta& delta : chunk.toolCalls) calls.add(delta);
  }
  message.toolCalls = calls.calls();
  co_return message;
}

Task<ChunkStream> OllamaClient::createStream(CompletionRequest request) {
  co_return ChunkStream(co_await post(std::move(request), true),
                        std::make_unique<OllamaLineDecoder>());
}

Task<std::vector<std::string>> OllamaClient::listModels() {
  // Left to the request's default method; the reply lists models under "models", each named by
  // "name".
  const tessel::http::Request http{.url = baseUrl_ + "/api/tags"};
  tessel::http::ResponseStream response = co_await open(http);
  const std::string body = co_await response.readAll();
  if (!isSuccess(response.status)) throw failedReply(http, response, body);
  auto names = modelNamesIn(body, "models", "name");
  // A success reply without a "models" list is an error; an empty list just gives no names.
  if (!names) throw tessel::Error("The server sent no model list");
  co_return std::move(*names);
}

}  // namespace quorix::chat
