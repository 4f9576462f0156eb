/*
 * Checks how elicitationResult turns a person's answer to a server's form into the reply JSON,
 * using the form's schema to fill in defaults. Each case writes the result with
 * tessel::json::write and compares the exact text, so key order counts as well.
 */
#include "quorix_app/core/mcp/elicitation.h"

#include <gtest/gtest.h>

#include "tessel/json/json.h"

namespace quorix::mcp {
namespace {

using Action = ElicitationAnswer::Action;

TEST(Elicitation, AcceptedAnswersGetDefaultsForWhatWasLeftOut) {
  const auto schema = tessel::json::parse(R"({"type": "object", "properties": {
    "name": {"type": "string", "default": "John"},
    "age": {"type": "integer", "default": 30},
    "note": {"type": "string"}
  }})");
  const struct {
    const char* name;
    ElicitationAnswer answer;
    const char* result;
  } cases[] = {
      {"all left out",
       {Action::accept, tessel::store::Map{}},
       R"({"action":"accept","content":{"name":"John","age":30}})"},
      {"given values win",
       {Action::accept, tessel::store::Map{{"name", "Ada"}, {"note", "x"}}},
       R"({"action":"accept","content":{"name":"Ada","note":"x","age":30}})"},
      {"decline sends no content",
       {Action::decline, tessel::store::Map{{"name", "Ada"}}},
       R"({"action":"decline"})"},
      {"cancel", {Action::cancel, {}}, R"({"action":"cancel"})"},
  };
  for (const auto& c : cases) {
    // The expected texts put given keys first and appended defaults after them, giving name, note,
    // then age. A property without a default, such as note, stays out when the answer leaves it
    // out.
    EXPECT_EQ(tessel::json::write(elicitationResult(c.answer, schema)), c.result) << c.name;
  }
}

}  // namespace
}  // namespace quorix::mcp
