#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tessel/store/value.h"

namespace tessel::json {
class StreamNode;
class Sink;
}  // namespace tessel::json

namespace quorix::chat {

// Which API a profile's service speaks.
enum class ApiKind { openAI, anthropic, ollama };

// The kind's name in stored profiles and links; the kind of a name, none for an unknown one.
std::string_view apiKindName(ApiKind kind);
std::optional<ApiKind> apiKindNamed(std::string_view name);

// One API profile.
struct ChatConfig {
  static constexpr std::string_view defaultId = "defaultId";
  // A base address: scheme, host of letters, digits and points, optional port.
  static constexpr std::string_view apiUrlReg = "^https?://[0-9A-Za-z\\.]+(:\\d+)?$";

  std::string prompt;
  std::string url;
  std::string key;
  std::string model;
  int64_t historyLen = 7;
  std::string id;
  std::string name;
  std::string imgModel;
  std::string speechModel;
  std::string transcribeModel;
  std::optional<std::string> genTitlePrompt;
  // Profiles stored before these fields read as these defaults, and write none of them
  // while they hold them.
  ApiKind apiKind = ApiKind::openAI;
  // For Ollama: the context length asked for; 0 leaves the model's own.
  int64_t contextLength = 0;
  // For Anthropic: how many tokens the model may think in; 0 turns extended thinking off.
  int64_t thinkingBudget = 0;
  // For OpenAI-compatible services: a JSON object whose members join every request.
  std::string extraBody;

  // The always-present profile "defaultId".
  static const ChatConfig& defaults();

  struct Changes {
    std::optional<std::string> id, prompt, url, key, model;
    std::optional<int64_t> historyLen;
    std::optional<std::string> name, imgModel, speechModel, genTitlePrompt;
    std::optional<ApiKind> apiKind;
    std::optional<int64_t> contextLength, thinkingBudget;
    std::optional<std::string> extraBody;
  };
  ChatConfig copyWith(Changes changes) const;

  // The name shown for the profile; the default profile without a name shows `defaultWord`.
  std::string displayName(std::string_view defaultWord) const;
  // Whether the model list and balance must be fetched again after replacing `old`.
  bool shouldUpdateRelated(const ChatConfig& old) const;

  void writeJson(tessel::json::Sink& out) const;
  tessel::store::Value toJson() const;
  static ChatConfig fromJson(const tessel::store::Value& json);
  // The same, straight from a streamed document, for large ones.
  static ChatConfig fromJson(tessel::json::StreamNode json);
  friend bool operator==(const ChatConfig&, const ChatConfig&) = default;
};

}  // namespace quorix::chat
