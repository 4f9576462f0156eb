#include "quorix_app/data/model/chat/chat_config.h"

#include "build_settings.h"
#include "tessel/json/fields.h"
#include "tessel/json/sink.h"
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

// Either kind of node (tessel/json/node.h): the stores' value tree or a document's elements.
template <class Node>
ChatConfig readConfig(const Node& json) {
  const ChatConfig& fallback = ChatConfig::defaults();
  return ChatConfig{json::requiredText(json, "prompt"),
                    json::requiredText(json, "url"),
                    json::requiredText(json, "key"),
                    json::requiredText(json, "model"),
                    json::requiredInt(json, "historyLen"),
                    json::optionalText(json, "id").value_or(tessel::shortId()),
                    json::optionalText(json, "name").value_or("Untitled"),
                    json::optionalText(json, "imgModel").value_or(fallback.imgModel),
                    json::optionalText(json, "speechModel").value_or(fallback.speechModel),
                    json::optionalText(json, "transcribeModel").value_or(fallback.transcribeModel),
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

ChatConfig ChatConfig::fromJson(const json::ElementNode& json) { return readConfig(json); }

}  // namespace quorix::chat
