#pragma once

#include <string>

#include "tessel/store/value.h"

namespace quorix::chat::testing {

// A round in the engine's (chat-completions) form, as every service's client takes it: a
// system prompt, a question with a picture, a call of the weather tool with id `callId`,
// and the tool's answer.
inline tessel::store::List weatherRound(const std::string& callId) {
  using tessel::store::List;
  using tessel::store::Map;
  using tessel::store::Value;
  return List{
      Value(Map{{"role", Value("system")}, {"content", Value("Be brief.")}}),
      Value(Map{
          {"role", Value("user")},
          {"content",
           Value(List{Value(Map{{"type", Value("text")}, {"text", Value("Weather here?")}}),
                      Value(Map{{"type", Value("image_url")},
                                {"image_url",
                                 Value(Map{{"url", Value("data:image/png;base64,iVBO")}})}})})}}),
      Value(Map{{"role", Value("assistant")},
                {"content", Value("")},
                {"tool_calls",
                 Value(List{Value(Map{
                     {"id", Value(callId)},
                     {"type", Value("function")},
                     {"function", Value(Map{{"name", Value("weather")},
                                            {"arguments", Value(R"({"city":"Köln"})")}})}})})}}),
      Value(Map{
          {"role", Value("tool")}, {"content", Value("sunny")}, {"tool_call_id", Value(callId)}}),
  };
}

}  // namespace quorix::chat::testing
