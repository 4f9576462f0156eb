#include "tessel/json/sink.h"

#include <gtest/gtest.h>

#include <functional>

#include "tessel/json/json.h"

namespace tessel::json {
namespace {

// Both sinks get the same calls: the text must be the tree's text.
TEST(Sink, TextAndTreeAgree) {
  const std::vector<std::pair<const char*, std::function<void(Sink&)>>> writes = {
      {"scalars", [](Sink& out) { out.text("a\"b\\c\n\x01"); }},
      {"empty containers",
       [](Sink& out) {
         out.beginObject();
         out.key("list");
         out.beginArray();
         out.endArray();
         out.key("map");
         out.beginObject();
         out.endObject();
         out.endObject();
       }},
      {"nesting and commas",
       [](Sink& out) {
         out.beginArray();
         out.integer(-7);
         out.boolean(true);
         out.beginObject();
         out.textField("k", "v");
         out.integerField("n", 2);
         out.boolField("b", false);
         out.key("tree");
         out.value(store::Value(store::Map{{"x", store::Value(store::List{store::Value(1)})}}));
         out.endObject();
         out.text("你好 👋");
         out.endArray();
       }},
  };
  for (const auto& [name, write] : writes) {
    TextSink text;
    ValueSink tree;
    write(text);
    write(tree);
    const std::string written = text.take();
    EXPECT_EQ(written, json::write(tree.take())) << name;
    EXPECT_NO_THROW(json::parse(written)) << name;
  }
}

}  // namespace
}  // namespace tessel::json
