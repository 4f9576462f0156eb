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

TEST(Sink, TextsEscapeExactlyWhatJsonRequires) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"\"quoted\"", R"("\"quoted\"")"},
      {"a\\b", R"("a\\b")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"line\n\nnext\\", R"("line\n\nnext\\")"},
      {"你好 👋 / <b>", R"("你好 👋 / <b>")"},
  };
  for (const auto& [text, written] : cases) {
    TextSink sink;
    sink.text(text);
    const std::string out = sink.take();
    EXPECT_EQ(out, written);
    EXPECT_EQ(json::parse(out).as<std::string>(), text);
  }
}

}  // namespace
}  // namespace tessel::json
