/*
 * Builds the JSON result of an elicitation answer. The result always names the action; for an
 * accepted answer it also carries the content, topped up with the defaults of the requested
 * schema's properties.
 */
#include "quorix_app/core/mcp/elicitation.h"

#include <algorithm>

namespace quorix::mcp {

using tessel::store::Map;
using tessel::store::Value;

namespace {

const char* actionName(ElicitationAnswer::Action action) {
  switch (action) {
    case ElicitationAnswer::Action::accept:
      return "accept";
    case ElicitationAnswer::Action::decline:
      return "decline";
    case ElicitationAnswer::Action::cancel:
      break;
  }
  return "cancel";
}

Map withDefaults(Map content, const Value& schema) {
  const Value* properties = schema.find("properties");
  if (!properties || !properties->is<Map>()) return content;
  for (const auto& [name, property] : properties->as<Map>()) {
    const Value* fallback = property.find("default");
    // An absent or null default adds nothing; a field the person gave keeps its value, even when
    // that value is null.
    if (!fallback || fallback->isNull()) continue;
    const bool given = std::any_of(content.begin(), content.end(),
                                   [&name](const auto& field) { return field.first == name; });
    if (!given) content.emplace_back(name, *fallback);
  }
  return content;
}

}  // namespace

Value elicitationResult(const ElicitationAnswer& answer, const Value& requestedSchema) {
  Map result{{"action", actionName(answer.action)}};
  if (answer.action == ElicitationAnswer::Action::accept) {
    // Content that is not an object is dropped, so only the schema's defaults remain.
    Map content = answer.content.is<Map>() ? answer.content.as<Map>() : Map{};
    result.emplace_back("content", withDefaults(std::move(content), requestedSchema));
  }
  return result;
}

}  // namespace quorix::mcp
