/*
 * Turns stored chat messages into the JSON messages of a chat-completions request. historyCarried
 * chooses what to send: every item; or the profile prompt with memories plus the first item; or
 * that prompt plus the newest non-system items up to the profile's history length. Each item is
 * converted by toApi, which reads app image files into base64 data URLs on a worker. The list then
 * passes answerEveryToolCall, which gives each tool call an answer and drops unmatched answers.
 * withToolPictures then moves pictures out of tool answers into user messages, and toOpenAI shapes
 * each message by its role.
 */
#include "quorix_app/core/chat/message_conversion.h"

#include <glib.h>

#include <map>

#include "quorix_app/core/chat/model_client.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/core/tools/tool_calls.h"
#include "quorix_app/data/model/chat/chat_content_file.h"
#include "quorix_app/data/store/stores.h"
#include "tessel/async/when_all.h"
#include "tessel/async/worker.h"
#include "tessel/utils/file_bytes.h"
#include "tessel/utils/format.h"
#include "tessel/utils/strings.h"

namespace quorix::chat {
namespace {

using tessel::Task;
using tessel::store::List;
using tessel::store::Map;
using tessel::store::Value;

// Raw values are joined by line breaks, so an image piece contributes its path or URL as text.
std::string joinedRaw(const ChatHistoryItem& item) {
  std::vector<std::string> texts;
  for (const auto& piece : item.content) texts.push_back(piece.raw);
  return tessel::join(texts, "\n");
}

// A tool's answer as the model reads it: its texts, and what else it showed the person in
// place of the file, whose path means nothing to the model.
std::string toolAnswerText(const ChatHistoryItem& item) {
  std::vector<std::string> texts;
  for (const auto& piece : item.content) {
    switch (piece.type) {
      case ChatContentType::text:
        texts.push_back(piece.raw);
        break;
      case ChatContentType::image:
        texts.emplace_back("[An image was shown to the user.]");
        break;
      case ChatContentType::audio:
        texts.emplace_back("[A sound was given to the user to play.]");
        break;
    }
  }
  return tessel::join(texts, "\n");
}

// Matching is exact, so "a.PNG" or "b.jpg" falls back to "jpeg", as does a name with no dot.
std::string imageType(const std::string& path) {
  const size_t dot = path.rfind('.');
  const std::string suffix = dot == std::string::npos ? "" : path.substr(dot + 1);
  for (const char* known : {"png", "jpeg", "gif", "webp"}) {
    if (suffix == known) return suffix;
  }
  return "jpeg";
}

// The ids of an assistant message's tool calls; none for any other message.
std::vector<std::string> toolCallIds(const Value& message) {
  std::vector<std::string> ids;
  // A message without a "tool_calls" list has no ids, and calls without a text "id" are skipped.
  const Value* calls = message.find("tool_calls");
  const List* list = calls ? calls->tryAs<List>() : nullptr;
  if (!list) return ids;
  for (const Value& call : *list) {
    if (const std::string* id = textOf(call, "id")) ids.push_back(*id);
  }
  return ids;
}

Value textPart(std::string text) {
  return Value(Map{{"type", Value("text")}, {"text", Value(std::move(text))}});
}

// The call ids of an assistant message's tool calls with the names of the tools they call.
std::map<std::string, std::string> toolNamesByCall(const Value& message) {
  std::map<std::string, std::string> names;
  const Value* calls = message.find("tool_calls");
  const List* list = calls ? calls->tryAs<List>() : nullptr;
  if (!list) return names;
  for (const Value& call : *list) {
    const std::string* id = textOf(call, "id");
    const Value* function = call.find("function");
    const std::string* name = function ? textOf(*function, "name") : nullptr;
    if (id && name) names[*id] = *name;
  }
  return names;
}

// A tool's answer: its text, then the pictures it showed as image parts. A picture no
// longer on disk leaves only its note in the text.
Task<Value> toolAnswerToApi(ChatHistoryItem item) {
  // The first part holds the whole text, notes for images and sounds included; each image that
  // converts adds a part after it.
  List content{textPart(toolAnswerText(item))};
  for (const ChatContent& piece : item.content) {
    if (piece.type != ChatContentType::image) continue;
    try {
      // A picture whose conversion throws a tessel::Error, such as a file outside the app, is left
      // out, and its note in the text remains.
      content.push_back(toOpenAI(co_await toApi(piece)));
    } catch (const tessel::Error&) {
    }
  }
  co_return Value(Map{
      {"role", Value("tool")},
      {"content", content.size() == 1 ? Value(toolAnswerText(item)) : Value(std::move(content))},
      {"tool_call_id", Value(item.toolCallId.value_or(""))}});
}

}  // namespace

// Each tool answer whose content is a list is split in two. Its text parts join into a
// plain-string tool answer. Its other parts gather, under a heading naming the call id and tool,
// into one user message placed after the run of tool answers. For example, assistant calling a and
// b, tool a with a picture, tool b, then user becomes: assistant, tool a, tool b, user (heading
// and picture), user.
List withToolPictures(List messages) {
  List sendable;
  List pictures;
  std::map<std::string, std::string> toolNames;
  // Called before each non-tool message and at the end, so the pictures follow all the answers of
  // one round and come before whatever comes next.
  const auto showPictures = [&] {
    if (pictures.empty()) return;
    sendable.push_back(Map{{"role", Value("user")}, {"content", Value(std::move(pictures))}});
    pictures = List();
  };
  for (Value& message : messages) {
    const std::string* role = textOf(message, "role");
    const bool toolAnswer = role && *role == "tool";
    if (!toolAnswer) showPictures();
    // Names come from the latest assistant message, whose calls the answers after it belong to.
    if (role && *role == "assistant") toolNames = toolNamesByCall(message);
    const Value* content = message.find("content");
    const List* parts = toolAnswer && content ? content->tryAs<List>() : nullptr;
    if (!parts) {
      sendable.push_back(std::move(message));
      continue;
    }
    const std::string* id = textOf(message, "tool_call_id");
    const std::string callId = id ? *id : "";
    const auto name = toolNames.find(callId);
    // For call "c1" to a tool named "look", the heading reads "Pictures from the tool call c1
    // (look):"; without a known name, the parenthesis is left out.
    pictures.push_back(textPart("Pictures from the tool call " + callId +
                                (name == toolNames.end() ? "" : " (" + name->second + ")") + ":"));
    std::vector<std::string> texts;
    for (const Value& part : *parts) {
      if (const std::string* text = textOf(part, "text")) {
        texts.push_back(*text);
      } else {
        pictures.push_back(part);
      }
    }
    sendable.push_back(Map{{"role", Value("tool")},
                           {"content", Value(tessel::join(texts, "\n"))},
                           {"tool_call_id", Value(callId)}});
  }
  showPictures();
  return sendable;
}

// Every tool call of a message gets an answer before the next non-tool message. Missing answers
// are filled with emptyToolResult, in call order, when a non-tool message or the end arrives. For
// example, assistant calling x and y, tool y, then user becomes: assistant, tool y, tool x
// (empty), user.
List answerEveryToolCall(List messages) {
  List paired;
  std::vector<std::string> unanswered;
  const auto answerTheRest = [&] {
    for (std::string& id : unanswered) {
      paired.push_back(Map{{"role", Value("tool")},
                           {"content", Value(std::string(tools::emptyToolResult))},
                           {"tool_call_id", Value(std::move(id))}});
    }
    unanswered.clear();
  };
  for (Value& message : messages) {
    const std::string* role = textOf(message, "role");
    if (role && *role == "tool") {
      const std::string* id = textOf(message, "tool_call_id");
      const auto call = id ? std::ranges::find(unanswered, *id) : unanswered.end();
      // An answer whose call is not right before it, as when the carried window cut the
      // call off.
      if (call == unanswered.end()) continue;
      // Removing the id makes a second answer to the same call count as stray, so it is dropped.
      unanswered.erase(call);
      paired.push_back(std::move(message));
      continue;
    }
    answerTheRest();
    // Any non-tool message replaces the open calls with its own; messages other than assistant
    // ones have none.
    unanswered = toolCallIds(message);
    paired.push_back(std::move(message));
  }
  answerTheRest();
  return paired;
}

// An image's raw value is used as its URL unchanged, since toApi has already made app files into
// data URLs. Audio has no form here and throws.
Value toOpenAI(const ChatContent& piece) {
  switch (piece.type) {
    case ChatContentType::text:
      return Value(Map{{"type", Value("text")}, {"text", Value(piece.raw)}});
    case ChatContentType::image:
      return Value(
          Map{{"type", Value("image_url")},
              {"image_url", Value(Map{{"url", Value(piece.raw)}, {"detail", Value("auto")}})}});
    case ChatContentType::audio:
      break;
  }
  throw tessel::Error("ChatContentType.audio.toOpenAI");
}

// Reading and encoding run on a worker. The GLib buffer is copied into a string and then freed,
// giving for example "data:image/png;base64,…".
Task<std::string> fileBase64(std::string path) {
  const std::string type = imageType(path);
  auto encode = [path] {
    const std::string bytes = tessel::readFileBytes(path);
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string text(encoded);
    g_free(encoded);
    return text;
  };
  co_return "data:image/" + type + ";base64," + co_await tessel::onWorker(std::move(encode));
}

Task<std::string> contentToApi(std::string raw) {
  // A raw value that is not a file URL is sent as it is.
  if (!tessel::isFileUrl(raw)) co_return raw;
  // A chat from outside could otherwise send any readable file of the person's.
  std::optional<std::string> path = appFileOf(raw);
  if (!path) throw tessel::Error("Not a file of the app: " + raw);
  co_return co_await fileBase64(std::move(*path));
}

Task<ChatContent> toApi(ChatContent piece) {
  // Only images are converted; text and audio pieces are returned unchanged.
  if (piece.type != ChatContentType::image) co_return piece;
  co_return piece.copyWith(co_await contentToApi(piece.raw));
}

Value toOpenAI(const ChatHistoryItem& item, std::optional<bool> asStr) {
  // Without asStr, plain-string content is chosen when the current profile's model name contains
  // "deepseek". A user message with an image uses a list of parts in every case.
  const bool plain =
      asStr.value_or(res::OpenAICfg::current().model.find("deepseek") != std::string::npos);
  switch (item.role) {
    case ChatRole::user: {
      const bool hasImage =
          std::any_of(item.content.begin(), item.content.end(),
                      [](const auto& p) { return p.type == ChatContentType::image; });
      if (plain && !hasImage) {
        return Value(Map{{"role", Value("user")}, {"content", Value(joinedRaw(item))}});
      }
      List parts;
      for (const auto& piece : item.content) parts.push_back(toOpenAI(piece));
      return Value(Map{{"role", Value("user")}, {"content", Value(std::move(parts))}});
    }
    case ChatRole::assist: {
      Map message{{"role", Value("assistant")}, {"content", Value(joinedRaw(item))}};
      // The "tool_calls" member is added only when the item has calls.
      if (item.toolCalls) {
        List calls;
        for (const auto& call : *item.toolCalls) calls.push_back(call.toJson());
        message.emplace_back("tool_calls", Value(std::move(calls)));
      }
      return Value(std::move(message));
    }
    case ChatRole::system:
      return Value(Map{{"role", Value("system")}, {"content", Value(joinedRaw(item))}});
    case ChatRole::tool:
      return Value(Map{{"role", Value("tool")},
                       {"content", Value(toolAnswerText(item))},
                       {"tool_call_id", Value(item.toolCallId.value_or(""))}});
  }
  throw tessel::Error("Unknown role");
}

// For an answer with a thinking signature, a member named by thinkingMember is added beside the
// usual ones. It holds the reasoning text, empty when there is none, and the signature.
Value toRoundMessage(const ChatHistoryItem& answer) {
  Value message = toOpenAI(answer);
  if (!answer.thinkingSignature) return message;
  Map members = message.as<Map>();
  members.emplace_back(std::string(thinkingMember),
                       Value(Map{{"text", Value(answer.reasoning.value_or(""))},
                                 {"signature", Value(*answer.thinkingSignature)}}));
  return Value(std::move(members));
}

Task<Value> toApi(ChatHistoryItem item) {
  // Tool answers go through toolAnswerToApi so that their pictures become image parts.
  if (item.role == ChatRole::tool) co_return co_await toolAnswerToApi(std::move(item));
  std::vector<Task<ChatContent>> pieces;
  for (const auto& piece : item.content) pieces.push_back(toApi(piece));
  const ChatHistoryItem sendable = item.copyWith(co_await tessel::whenAll(std::move(pieces)));
  // true: a user message without images is sent as one string, whatever the model.
  co_return toOpenAI(sendable, true);
}

Task<List> historyCarried(ChatHistory chat) {
  // Pinned: the chat may change or be let go while its pictures are read.
  const std::shared_ptr<const ChatItems> pinned = chat.items.pin();
  const ChatItems& items = *pinned;
  const std::optional<ChatSettings>& settings = chat.settings;
  const ChatConfig& profile = res::OpenAICfg::current();

  // Here every item is sent, system items included, but the profile prompt and memories are not.
  if (settings && settings->ignoreContextConstraint) {
    std::vector<Task<Value>> all;
    for (const auto& item : items) all.push_back(toApi(item));
    std::vector<Value> converted = co_await tessel::whenAll(std::move(all));
    co_return withToolPictures(answerEveryToolCall(List(std::make_move_iterator(converted.begin()),
                                                        std::make_move_iterator(converted.end()))));
  }

  List carried;
  const store::ToolStore& tools = store::Stores::tool();
  std::string prompt = profile.prompt;
  // Memories are joined by line breaks and appended straight after the prompt text.
  if (tools.sendMemories().fetch()) prompt += tessel::join(tools.memories().fetch(), "\n");
  if (!prompt.empty())
    carried.push_back(toOpenAI(ChatHistoryItem::single(ChatRole::system, prompt)));

  // Only the first item follows the prompt, and the tool-call passes are skipped.
  if (settings && settings->headTailMode) {
    if (!items.empty()) carried.push_back(co_await toApi(items.front()));
    co_return carried;
  }

  List window;
  int64_t counted = 0;
  for (auto item = items.rbegin(); item != items.rend(); ++item) {
    // The test comes before counting, so up to historyLen + 1 items are kept. For items u1, a2,
    // u3, a4 and historyLen 2: a4 (counted 1), u3 (2), a2 (3), then 3 > 2 stops. System items are
    // skipped and not counted.
    if (counted > profile.historyLen) break;
    if (item->role == ChatRole::system) continue;
    // Items are converted one at a time, newest first.
    window.push_back(co_await toApi(*item));
    ++counted;
  }
  // The window was gathered newest first; inserting it reversed restores oldest-first order after
  // the prompt.
  carried.insert(carried.end(), std::make_move_iterator(window.rbegin()),
                 std::make_move_iterator(window.rend()));
  // A window can begin with tool answers whose call lies outside it; answerEveryToolCall drops
  // these before pictures are moved.
  co_return withToolPictures(answerEveryToolCall(std::move(carried)));
}

}  // namespace quorix::chat
