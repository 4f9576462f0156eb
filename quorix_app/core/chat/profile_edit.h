#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorix_app/data/model/chat/chat_config.h"

namespace quorix::chat {

// How an OpenAI secret key begins.
inline constexpr std::string_view openAiKeyPrefix = "sk-";

// What the key field shows while empty: the form of a secret key.
std::string keyHint();
// The key as a profile row shows it: none of its characters, not even how many there are.
std::string maskedKey(std::string_view key);
// The address as a profile row shows it: without its first "http://" or "https://".
std::string urlWithoutScheme(std::string_view url);
// Addresses of the protocol end in "/v1"; any other is confirmed before it is stored.
bool needsV1Confirmation(std::string_view url);
// `url` with "/v1" in place of any trailing slashes.
std::string withV1(std::string_view url);
// A whole decimal number, a sign allowed; none for anything else, including one too large.
std::optional<int64_t> parseHistoryLen(std::string_view text);

// A count a profile field takes: empty for 0, else a whole number not below 0.
std::optional<int64_t> parseCount(std::string_view text);
// Whether `text` is empty or a JSON object, as the extra request fields must be.
bool isJsonObjectOrEmpty(std::string_view text);

// The kind as the profile page and a link's question name it.
std::string apiKindLabel(ApiKind kind);
// The address a service of `kind` usually has.
std::string usualUrl(ApiKind kind);
// `profile` speaking `kind`; an address that was empty or the usual one of its old kind
// becomes the usual one of the new kind.
ChatConfig withApiKind(const ChatConfig& profile, ApiKind kind);

// Gemini's OpenAI-compatible address, without the final slash the request paths bring, and
// the fields that make it send its thinking.
inline constexpr std::string_view geminiUrl =
    "https://generativelanguage.googleapis.com/v1beta/openai";
inline constexpr std::string_view geminiThinking =
    R"({"extra_body":{"google":{"thinking_config":{"include_thoughts":true}}}})";
ChatConfig withGeminiPreset(const ChatConfig& profile);

// A new profile under `id` named `name`, copied from `current`, taking an address or a key
// from what the clipboard holds and leaving the other empty.
ChatConfig newProfileFrom(const ChatConfig& current, std::string id, std::string name,
                          const std::optional<std::string>& clipboard);

}  // namespace quorix::chat
