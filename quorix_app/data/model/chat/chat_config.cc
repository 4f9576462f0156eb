#include "quorix_app/data/model/chat/chat_config.h"

#include "build_settings.h"
#include "tessel/json/fields.h"
#include "tessel/json/node.h"
#include "tessel/json/sink.h"
#include "tessel/json/stream_node.h"
#include "tessel/utils/short_id.h"

namespace quorix::chat {

namespace json = tessel::json;
using tessel::store::Map;
using tessel::store::Value;

const ChatConfig& ChatConfig::defaults() {
  static const ChatConfig instance{"",          build_settings::openaiOrigin,
                                   "",          "gpt-4o",
                                   7,           std::string(defaultId),
                                   "",          "dall-e-3",
                                   "tts-1",     "whisper-1",
                                   std::nullopt};
  return instance;
}

ChatConfig ChatConfig::copyWith(Changes changes) const {
  ChatConfig copy = *this;
  auto apply = [](auto& field, auto& change) {
    if (change) field = std::move(*change);
  };
  apply(copy.id, changes.id);
  apply(copy.prompt, changes.prompt);
  apply(copy.url, changes.url);
  apply(copy.key, changes.key);
  apply(copy.model, changes.model);
  apply(copy.historyLen, changes.historyLen);
  apply(copy.name, changes.name);
  apply(copy.imgModel, changes.imgModel);
  apply(copy.speechModel, changes.speechModel);
  if (changes.genTitlePrompt) copy.genTitlePrompt = std::move(changes.genTitlePrompt);
  return copy;
}

std::string ChatConfig::displayName(std::string_view defaultWord) const {
  if (id == defaultId && name.empty()) return std::string(defaultWord);
  return name;
}

bool ChatConfig::shouldUpdateRelated(const ChatConfig& old) const {
  return !(id == old.id && key == old.key && url == old.url);
}

namespace {

// Either kind of node (tessel/json/node.h): the stores' value tree or a document's stream.
// Members are listed in the order writeJson writes them.
template <class Node>
ChatConfig readConfig(Node json) {
  std::optional<std::string> id, prompt, url, key, model, name, imgModel, speechModel,
      transcribeModel;
  std::optional<int64_t> historyLen;
  json::readMembers(json, json::text("id", id), json::text("prompt", prompt),
                    json::text("url", url), json::text("key", key), json::text("model", model),
                    json::integer("historyLen", historyLen), json::text("name", name),
                    json::text("imgModel", imgModel), json::text("speechModel", speechModel),
                    json::text("transcribeModel", transcribeModel));
  const ChatConfig& fallback = ChatConfig::defaults();
  return ChatConfig{json::required(std::move(prompt), "prompt"),
                    json::required(std::move(url), "url"),
                    json::required(std::move(key), "key"),
                    json::required(std::move(model), "model"),
                    json::required(historyLen, "historyLen"),
                    id ? std::move(*id) : tessel::shortId(),
                    name.value_or("Untitled"),
                    imgModel.value_or(fallback.imgModel),
                    speechModel.value_or(fallback.speechModel),
                    transcribeModel.value_or(fallback.transcribeModel),
                    std::nullopt};
}

}  // namespace

void ChatConfig::writeJson(json::Sink& out) const {
  out.beginObject();
  out.textField("id", id);
  out.textField("prompt", prompt);
  out.textField("url", url);
  out.textField("key", key);
  out.textField("model", model);
  out.integerField("historyLen", historyLen);
  out.textField("name", name);
  out.textField("imgModel", imgModel);
  out.textField("speechModel", speechModel);
  out.textField("transcribeModel", transcribeModel);
  out.endObject();
}

Value ChatConfig::toJson() const {
  json::ValueSink sink;
  writeJson(sink);
  return sink.take();
}

ChatConfig ChatConfig::fromJson(const Value& json) { return readConfig(json::ValueNode(json)); }

ChatConfig ChatConfig::fromJson(json::StreamNode json) { return readConfig(json); }

}  // namespace quorix::chat
