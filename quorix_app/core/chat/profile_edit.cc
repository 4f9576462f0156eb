/*
 * Helpers for the chat profile editor. They shape how a key and an address are shown, check and
 * normalise what is typed into the address, count and extra-body fields, and build changed copies
 * of a ChatConfig through copyWith. None of them keeps state of its own, so they can be called in
 * any order.
 */
#include "quorix_app/core/chat/profile_edit.h"

#include <charconv>

#include "build_settings.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/json/json.h"
#include "tessel/utils/strings.h"

namespace quorix::chat {

std::string keyHint() { return std::string(openAiKeyPrefix) + "xxx"; }

std::string maskedKey(std::string_view key) { return key.empty() ? "" : "••••••••"; }

std::string urlWithoutScheme(std::string_view url) {
  for (size_t at = 0; at < url.size(); ++at) {
    for (std::string_view scheme : {"https://", "http://"}) {
      if (url.substr(at).starts_with(scheme)) {
        return std::string(url.substr(0, at)) + std::string(url.substr(at + scheme.size()));
      }
    }
  }
  return std::string(url);
}

bool needsV1Confirmation(std::string_view url) { return !url.ends_with("/v1"); }

std::string withV1(std::string_view url) {
  while (url.ends_with('/')) url.remove_suffix(1);
  return std::string(url) + "/v1";
}

std::optional<int64_t> parseHistoryLen(std::string_view text) {
  text = tessel::trimmed(text);
  // std::from_chars accepts no '+', so one leading '+' is dropped here. It is kept before a '-',
  // so "+-5" fails rather than reading as -5.
  if (text.starts_with('+') && !text.substr(1).starts_with('-')) text.remove_prefix(1);
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Rejects blank input, a value outside the int64_t range and any trailing characters, so "12a"
  // gives none.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<int64_t> parseCount(std::string_view text) {
  // Blank text counts as 0 before parsing, because parseHistoryLen would reject it.
  if (tessel::trimmed(text).empty()) return 0;
  const std::optional<int64_t> value = parseHistoryLen(text);
  if (!value || *value < 0) return std::nullopt;
  return value;
}

bool isJsonObjectOrEmpty(std::string_view text) {
  if (tessel::trimmed(text).empty()) return true;
  try {
    // Only an object passes: "[]" or "3" parse but give false, and a parse error is caught and
    // also gives false.
    return tessel::json::parse(text).is<tessel::store::Map>();
  } catch (const tessel::Error&) {
    return false;
  }
}

std::string apiKindLabel(ApiKind kind) {
  switch (kind) {
    case ApiKind::anthropic:
      return "Anthropic";
    case ApiKind::ollama:
      return "Ollama";
    case ApiKind::openAI:
      // OpenAI, and any value outside the listed kinds, falls through to the localised label
      // below.
      break;
  }
  return l10n::l10n.apiKindOpenAI();
}

std::string usualUrl(ApiKind kind) {
  switch (kind) {
    case ApiKind::anthropic:
      return "https://api.anthropic.com/v1";
    case ApiKind::ollama:
      return "http://localhost:11434";
    case ApiKind::openAI:
      break;
  }
  return build_settings::openaiOrigin;
}

ChatConfig withApiKind(const ChatConfig& profile, ApiKind kind) {
  // The address is judged against the usual address of the old kind, before the kind changes. An
  // Anthropic profile still at its usual address moves to the Ollama one. A custom address gets no
  // url passed to copyWith.
  const bool usual = profile.url.empty() || profile.url == usualUrl(profile.apiKind);
  return profile.copyWith(
      {.url = usual ? std::optional(usualUrl(kind)) : std::nullopt, .apiKind = kind});
}

ChatConfig withGeminiPreset(const ChatConfig& profile) {
  return profile.copyWith({.url = std::string(geminiUrl),
                           .apiKind = ApiKind::openAI,
                           .extraBody = std::string(geminiThinking)});
}

ChatConfig newProfileFrom(const ChatConfig& current, std::string id, std::string name,
                          const std::optional<std::string>& clipboard) {
  const std::string held = clipboard.value_or("");
  const bool isUrl = held.starts_with("https://");
  const bool isKey = held.starts_with(openAiKeyPrefix);
  return current.copyWith({.id = std::move(id),
                           .url = isUrl ? held : "",
                           .key = isKey ? held : "",
                           .name = std::move(name)});
}

}  // namespace quorix::chat
