#include "quorix_app/core/chat/chat_completions_client.h"

#include <simdjson.h>

#include <array>
#include <cmath>

#include "quorix_app/l10n/l10n.h"
#include "tessel/async/timer.h"
#include "tessel/json/json.h"
#include "tessel/utils/short_id.h"

namespace quorix::chat {
namespace {

using tessel::Task;
using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;

constexpr int badRequest = 400;
constexpr int serviceUnavailable = 503;

bool isSuccess(int status) { return status >= 200 && status < 300; }

// The service's own explanation, when the body is its usual error object.
std::optional<std::string> errorObjectMessage(const Value& body) {
  const Value* error = body.find("error");
  if (!error) return std::nullopt;
  if (const Value* message = error->find("message"); message && message->is<std::string>()) {
    return message->as<std::string>();
  }
  return tessel::json::write(*error);
}

std::string shortMessageOf(const std::string& body, const std::string& reason) {
  try {
    if (auto message = errorObjectMessage(tessel::json::parse(body))) return *message;
  } catch (const tessel::Error&) {
    // Not JSON: the status line says enough.
  }
  return reason;
}

const Value* firstChoice(const Value& response) {
  const Value* choices = response.find("choices");
  if (!choices || !choices->is<List>() || choices->as<List>().empty()) return nullptr;
  return &choices->as<List>().front();
}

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

std::optional<std::string_view> reasoningOf(simdjson::dom::element delta) {
  for (const char* name : reasoningMembers) {
    std::string_view text;
    if (!delta[name].get(text)) return text;
  }
  return std::nullopt;
}

void append(std::optional<std::string>& to, std::string_view text) {
  if (text.empty()) return;
  if (to) {
    *to += text;
  } else {
    to.emplace(text);
  }
}

// Services that send a whole call at once may leave out its index; its place then serves.
std::vector<ToolCallDelta> toolCallDeltas(simdjson::dom::array calls) {
  std::vector<ToolCallDelta> deltas;
  for (simdjson::dom::element call : calls) {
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

std::string describe(const std::string& method, const std::string& url, int status,
                     const std::string& message, const std::string& body) {
  std::string text = method + " " + url;
  text += status ? " failed with status " + std::to_string(status) : " failed";
  text += ": " + message;
  if (!body.empty()) text += "\n" + body;
  return text;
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
  if (status == 0) return l10n.serviceUnreachable(shortMessage);
  // A reply with a success status whose body held an error object.
  if (status >= 200 && status < 300) return l10n.serviceReportedError(shortMessage);
  return l10n.serviceStatusError(std::to_string(status), shortMessage);
}

ChatCompletionsClient::ChatCompletionsClient(std::string baseUrl, std::string apiKey,
                                             RetryPolicy retry,
                                             std::shared_ptr<ServiceQuirks> quirks)
    : baseUrl_(std::move(baseUrl)),
      apiKey_(std::move(apiKey)),
      retry_(retry),
      quirks_(std::move(quirks)) {}

Task<tessel::http::ResponseStream> ChatCompletionsClient::connect(tessel::http::Request request) {
  const std::string url = request.url;
  const std::string method = request.method;
  try {
    co_return co_await http_.open(std::move(request));
  } catch (const tessel::CancelledError&) {
    throw;
  } catch (const tessel::Error& error) {
    throw ServiceError(url, method, 0, error.message(), "");
  }
}

Task<tessel::http::ResponseStream> ChatCompletionsClient::post(CompletionRequest request,
                                                               bool stream) {
  Map body{{"model", Value(request.model)},   {"messages", Value(std::move(request.messages))},
           {"frequency_penalty", Value(0.0)}, {"n", Value(1)},
           {"presence_penalty", Value(0.0)},  {"stream", Value(stream)},
           {"temperature", Value(1.0)},       {"top_p", Value(1.0)}};
  if (request.tools) body.emplace_back("tools", Value(std::move(*request.tools)));
  // A stream reports what it used only when asked; some services refuse the asking.
  bool askUsage = stream && !quirks_->refusesStreamOptions;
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
  if (!apiKey_.empty()) http.headers.emplace_back("authorization", "Bearer " + apiKey_);

  for (int retries = 0;; ++retries) {
    tessel::http::ResponseStream response = co_await connect(http);
    if (isSuccess(response.status)) co_return response;
    if (response.status == serviceUnavailable && retries < retry_.maxRetries) {
      const auto delay = std::chrono::milliseconds(static_cast<int64_t>(
          static_cast<double>(retry_.firstDelay.count()) * std::pow(retry_.factor, retries)));
      co_await tessel::sleepFor(delay);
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
    throw ServiceError(http.url, http.method, response.status,
                       shortMessageOf(replyBody, response.reason), replyBody);
  }
}

Task<CompletionMessage> ChatCompletionsClient::create(CompletionRequest request) {
  tessel::http::ResponseStream response = co_await post(std::move(request), false);
  const Value reply = tessel::json::parse(co_await response.readAll());
  CompletionMessage message;
  const Value* choice = firstChoice(reply);
  const Value* content = choice ? choice->find("message") : nullptr;
  if (!content) co_return message;
  message.usage = usageOf(reply);
  for (const char* name : reasoningMembers) {
    const Value* text = content->find(name);
    if (text && text->is<std::string>()) {
      append(message.reasoning, text->as<std::string>());
      break;
    }
  }
  if (const Value* text = content->find("content"); text && text->is<std::string>()) {
    ThinkTagSplitter thinking;
    const AnswerParts parts = thinking.feed(text->as<std::string>());
    const AnswerParts rest = thinking.finish();
    message.content = parts.answer + rest.answer;
    append(message.reasoning, parts.reasoning + rest.reasoning);
  }
  if (const Value* calls = content->find("tool_calls"); calls && calls->is<List>()) {
    for (const Value& call : calls->as<List>())
      message.toolCalls.push_back(ToolCall::fromJson(call));
  }
  co_return message;
}

Task<ChunkStream> ChatCompletionsClient::createStream(CompletionRequest request) {
  co_return ChunkStream(co_await post(std::move(request), true));
}

void ToolCallAssembler::add(const ToolCallDelta& delta) {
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
    if (whole.back().id.empty()) whole.back().id = "call_" + tessel::shortId();
  }
  return whole;
}

ChunkParser::ChunkParser() : parser_(std::make_unique<simdjson::dom::parser>()) {}
ChunkParser::ChunkParser(ChunkParser&&) noexcept = default;
ChunkParser::~ChunkParser() = default;

Chunk ChunkParser::parse(std::string_view payload) {
  simdjson::dom::element chunk;
  if (parser_->parse(payload.data(), payload.size()).get(chunk)) {
    throw tessel::Error("Malformed stream chunk: " + std::string(payload));
  }
  Chunk parsed;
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
    if (const auto reasoning = reasoningOf(delta)) append(parsed.reasoning, *reasoning);
    if (simdjson::dom::array calls; !delta["tool_calls"].get(calls)) parsed.toolCalls = toolCallDeltas(calls);
  }
  if (std::string_view reason; !chunk.at_pointer("/choices/0/finish_reason").get(reason))
    parsed.finishReason.emplace(reason);
  int64_t prompt = 0;
  int64_t completion = 0;
  if (!chunk.at_pointer("/usage/prompt_tokens").get(prompt) &&
      !chunk.at_pointer("/usage/completion_tokens").get(completion)) {
    parsed.usage = TokenUsage{prompt, completion};
  }
  return parsed;
}

Task<std::optional<Chunk>> ChunkStream::next() {
  while (true) {
    while (!payloads_.empty()) {
      const std::string payload = std::move(payloads_.front());
      payloads_.pop_front();
      if (payload.ends_with("[DONE]")) {
        complete_ = true;
        continue;
      }
      Chunk chunk = parser_.parse(payload);
      if (chunk.finishReason) {
        complete_ = true;
        finishReason_ = chunk.finishReason;
      }
      for (const ToolCallDelta& delta : chunk.toolCalls) toolCalls_.add(delta);
      // Gateways report failures inside a successful stream; that is no answer.
      if (chunk.error)
        throw ServiceError(response_.url, "POST", response_.status, *chunk.error, payload);
      if (chunk.content) {
        const AnswerParts parts = thinking_.feed(*chunk.content);
        append(chunk.reasoning, parts.reasoning);
        chunk.content.reset();
        append(chunk.content, parts.answer);
      }
      co_return chunk;
    }
    if (ended_) {
      // What the splitter held back as a possible tag ends the answer or the thinking.
      const AnswerParts rest = thinking_.finish();
      if (rest.answer.empty() && rest.reasoning.empty()) co_return std::nullopt;
      Chunk last;
      append(last.content, rest.answer);
      append(last.reasoning, rest.reasoning);
      co_return last;
    }
    std::vector<std::string> decoded;
    if (auto piece = co_await response_.read()) {
      decoder_.feed(*piece, decoded);
    } else {
      decoder_.finish(decoded);
      ended_ = true;
    }
    payloads_.insert(payloads_.end(), std::make_move_iterator(decoded.begin()),
                     std::make_move_iterator(decoded.end()));
  }
}

}  // namespace quorix::chat
