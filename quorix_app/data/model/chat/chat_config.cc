/*
 * Handles an API profile: the names of the API kinds, the built-in default profile, copying with
 * changes, and JSON conversion. writeJson writes the members in a fixed order and leaves out the
 * newer fields while they hold their defaults. readConfig reads a value tree and a stream by the
 * same rules: the core fields are required and the rest come from defaults.
 */
#include "quorix_app/data/model/chat/chat_config.h"

#include <algorithm>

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

namespace {

// Each kind is paired with its stored name. apiKindName falls back to the first entry, "openai",
// and apiKindNamed matches names exactly, so "OpenAI" gives none.
constexpr std::pair<ApiKind, std::string_view> apiKindNames[] = {
    {ApiKind::openAI, "openai"}, {ApiKind::anthropic, "anthropic"}, {ApiKind::ollama, "ollama"}};

}  // namespace

std::string_view apiKindName(ApiKind kind) {
  for (const auto& [each, name] : apiKindNames) {
    if (each == kind) return name;
  }
  return apiKindNames[0].second;
}

std::optional<ApiKind> apiKindNamed(std::string_view name) {
  for (const auto& [kind, each] : apiKindNames) {
    if (each == name) return kind;
  }
  return std::nullopt;
}

const ChatConfig& ChatConfig::defaults() {
  // The arguments follow the member order: empty prompt, the build's OpenAI origin, empty key,
  // model "gpt-4o", history length 7, the default id and an empty name. The image, speech and
  // transcription models follow, and there is no title prompt. The profile is built once, on the
  // first call.
  static const ChatConfig instance{"",          build_settings::openaiOrigin,
                                   "",          "gpt-4o",
                                   7,           std::string(defaultId),
                                   "",          "dall-e-3",
                                   "tts-1",     "whisper-1",
                                   std::nullopt};
  return instance;
}

ChatConfig ChatConfig::copyWith(Changes changes) const {
  // Each field set in `changes` replaces the copy's value, and unset fields keep this profile's
  // value. Changes with only model set give a copy that differs in model alone. Changes has no
  // transcribeModel entry, so that field always carries over.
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
  // This field is itself optional: a set change replaces it and an unset one leaves it, so it
  // cannot be cleared here.
  if (changes.genTitlePrompt) copy.genTitlePrompt = std::move(changes.genTitlePrompt);
  apply(copy.apiKind, changes.apiKind);
  apply(copy.contextLength, changes.contextLength);
  apply(copy.thinkingBudget, changes.thinkingBudget);
  apply(copy.extraBody, changes.extraBody);
  return copy;
}

std::string ChatConfig::displayName(std::string_view defaultWord) const {
  // Only the default profile gets `defaultWord`; any other profile with an empty name shows an
  // empty name.
  if (id == defaultId && name.empty()) return std::string(defaultWord);
  return name;
}

bool ChatConfig::shouldUpdateRelated(const ChatConfig& old) const {
  // Edits to the prompt, model, name or other fields keep the fetched lists; a new id, key,
  // address or API kind drops them.
  return !(id == old.id && key == old.key && url == old.url && apiKind == old.apiKind);
}

namespace {

// Either kind of node (tessel/json/node.h): the stores' value tree or a document's stream.
// Members are listed in the order writeJson writes them.
template <class Node>
ChatConfig readConfig(Node json) {
  std::optional<std::string> id, prompt, url, key, model, name, imgModel, speechModel,
      transcribeModel, apiKind, extraBody;
  std::optional<int64_t> historyLen, contextLength, thinkingBudget;
  json::readMembers(
      json, json::text("id", id), json::text("prompt", prompt), json::text("url", url),
      json::text("key", key), json::text("model", model), json::integer("historyLen", historyLen),
      json::text("name", name), json::text("imgModel", imgModel),
      json::text("speechModel", speechModel), json::text("transcribeModel", transcribeModel),
      json::text("apiKind", apiKind), json::integer("contextLength", contextLength),
      json::integer("thinkingBudget", thinkingBudget), json::text("extraBody", extraBody));
  const ChatConfig& fallback = ChatConfig::defaults();
  // prompt, url, key, model and historyLen go through json::required. A missing id gets a fresh
  // short id, a missing name becomes "Untitled", and missing model names take the defaults'
  // values. The title prompt is not read.
  ChatConfig config{json::required(std::move(prompt), "prompt"),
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
  // A kind this version does not know reads as the default one.
  if (apiKind) config.apiKind = apiKindNamed(*apiKind).value_or(ApiKind::openAI);
  // Stored negative values clamp to 0, so -5 reads the same as an absent value.
  config.contextLength = std::max<int64_t>(0, contextLength.value_or(0));
  config.thinkingBudget = std::max<int64_t>(0, thinkingBudget.value_or(0));
  config.extraBody = extraBody.value_or("");
  return config;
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
  // readConfig turns each left-out member back into the same default, so these fields read back as
  // written.
  if (apiKind != ApiKind::openAI) out.textField("apiKind", apiKindName(apiKind));
  if (contextLength) out.integerField("contextLength", contextLength);
  if (thinkingBudget) out.integerField("thinkingBudget", thinkingBudget);
  if (!extraBody.empty()) out.textField("extraBody", extraBody);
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
