/*
 * Checks that the chat record adapters carry chats, messages and profiles through tessel's value
 * codec unchanged, and how they read byte streams written by hand. The fixture's decode helper
 * opens a record of a given type id and lets each test write a field count followed by index and
 * value pairs, then decodes the bytes, and recordAs yields the typed object. The cases cover
 * unknown enum bytes, fields from later versions, oddly typed optional fields, defaults for
 * missing fields, ids given to content stored without one, and records that must fail with
 * DecodeError.
 */
#include "quorix_app/data/model/chat/record_adapters.h"

#include <gtest/gtest.h>

#include <functional>

#include "quorix_app/data/model/chat/chat_config.h"
#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/store/value_codec.h"

namespace quorix::chat {
namespace {

using tessel::store::BinaryWriter;
using tessel::store::DateTime;
using tessel::store::DecodeError;
using tessel::store::Value;

// SetUp registers the adapters before each test, so the chat types can be encoded and decoded
// through the generic Value codec.
class RecordAdaptersTest : public ::testing::Test {
 protected:
  void SetUp() override { registerRecordAdapters(); }

  // Decodes a record of `typeId` whose body `body` writes.
  static Value decode(uint8_t typeId, const std::function<void(BinaryWriter&)>& body) {
    BinaryWriter out;
    // Only the record header is written here; the body supplies the field count and the fields, so
    // a body whose count is larger than the fields it writes gives a truncated record.
    out.beginRecord(typeId);
    body(out);
    return tessel::store::decodeValue(out.take());
  }
  // Writes one text field: its index byte, then the text.
  static void field(BinaryWriter& out, uint8_t index, const std::string& text) {
    out.writeByte(index);
    out.writeText(text);
  }
  // The four fields every message record holds: a model message with no pieces.
  static void requiredItemFields(BinaryWriter& out) {
    out.writeByte(0);
    // The role is itself a record of type 3 holding one enum byte; the same type id decodes to
    // ChatRole further down.
    out.beginRecord(3);
    out.writeByte(1);
    out.writeByte(1);
    out.beginList(0);
    out.writeByte(2);
    out.writeDateTime(DateTime{0});
    field(out, 3, "id");
  }
};

TEST_F(RecordAdaptersTest, AChatRoundTripsWithEveryField) {
  auto chat = std::make_shared<ChatHistory>(ChatHistory::empty());
  chat->name = "named";
  chat->settings = ChatSettings{true, false, true};
  chat->items.edit().push_back(ChatHistoryItem::single(ChatRole::system, "sys", DateTime{-5}));
  // An assistant message with an image piece, an audio piece and one tool call whose arguments are
  // a JSON string.
  chat->items.edit().push_back(ChatHistoryItem::gen(
      {ChatContent("", "a.png", ChatContentType::image),
       ChatContent("", "t", ChatContentType::audio)},
      ChatRole::assist, std::nullopt, std::vector<ToolCall>{{"c", {"fn", R"({"q":1})"}}}));
  chat->items.edit().push_back(ChatHistoryItem::gen({}, ChatRole::tool, "c"));
  // One cut-short answer for each AnswerEnd value, so both members pass through the codec.
  for (const AnswerEnd end : {AnswerEnd::stopped, AnswerEnd::cutOff}) {
    chat->items.edit().push_back(ChatHistoryItem::single(ChatRole::assist, "part"));
    chat->items.edit().back().answerEnd = end;
  }
  ChatHistoryItem thought = ChatHistoryItem::single(ChatRole::assist, "42");
  thought.reasoning = "Six times seven.";
  thought.thinkingSeconds = 3;
  thought.usage = TokenUsage{12, 345};
  chat->items.edit().push_back(thought);
  // The same message again, now with a third usage count and a thinking signature, so both the
  // two-count and the three-count usage are encoded.
  thought.usage = TokenUsage{12, 345, 10};
  thought.thinkingSignature = "sig";
  chat->items.edit().push_back(thought);

  const std::string encoded = tessel::store::encodeValue(Value::record(chat));
  const auto read = tessel::store::decodeValue(encoded).recordAs<ChatHistory>();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->id, chat->id);
  EXPECT_EQ(read->name, chat->name);
  EXPECT_EQ(read->settings, chat->settings);
  EXPECT_EQ(read->items.size(), chat->items.size());
  EXPECT_EQ(read->items.lastCreatedAt(), chat->items->back().createdAt);
  // Encoding what was read must give identical bytes, so no field is dropped, reordered or
  // defaulted differently on the way back.
  EXPECT_EQ(tessel::store::encodeValue(Value::record(read)), encoded) << "written back as read";
  EXPECT_EQ(*read->items, *chat->items);

  // Each profile sets a different group of later fields, such as a negative history length, an
  // anthropic kind with a thinking budget, or an ollama kind with context length and extra body,
  // and each must decode equal to what was encoded.
  for (const ChatConfig& profile :
       {ChatConfig::defaults().copyWith({.id = "p", .historyLen = -3, .genTitlePrompt = "title"}),
        ChatConfig::defaults().copyWith({.apiKind = ApiKind::anthropic, .thinkingBudget = 2048}),
        ChatConfig::defaults().copyWith(
            {.apiKind = ApiKind::ollama, .contextLength = 8192, .extraBody = "{}"})}) {
    const auto config = std::make_shared<ChatConfig>(profile);
    EXPECT_EQ(*tessel::store::decodeValue(tessel::store::encodeValue(Value::record(config)))
                   .recordAs<ChatConfig>(),
              *config);
  }
}

TEST_F(RecordAdaptersTest, AnAnswerEndOfALaterVersionReadsAsAWholeAnswer) {
  // Five fields: the four required ones plus field 6 holding the integer 9, an answer end this
  // version has no member for; it reads as no answer end rather than failing the record.
  const Value read = decode(0, [](BinaryWriter& out) {
    out.writeByte(5);
    requiredItemFields(out);
    out.writeByte(6);
    out.writeInt(9);
  });
  EXPECT_EQ(read.recordAs<ChatHistoryItem>()->answerEnd, std::nullopt);
}

// Messages without the answer fields are written as earlier versions wrote them, which read
// records with more fields by skipping the ones they do not know.
TEST_F(RecordAdaptersTest, AnswerFieldsAreAddedOnlyWhenPresent) {
  const auto plain = std::make_shared<ChatHistoryItem>(ChatHistoryItem::single(ChatRole::assist));
  const std::string plainBytes = tessel::store::encodeValue(Value::record(plain));
  // The byte after the two header bytes is the field count, as the decode helper writes it; a
  // message with no answer fields writes 6.
  EXPECT_EQ(plainBytes[2], 6) << "the field count of every message of earlier versions";

  // Eight fields: the four required ones and four more at indices 7 to 10 that alternate integer
  // and text values; the record still reads, and each optional answer field is left empty.
  const Value oddlyTyped = decode(0, [](BinaryWriter& out) {
    out.writeByte(8);
    requiredItemFields(out);
    out.writeByte(7);
    out.writeInt(5);
    field(out, 8, "three");
    out.writeByte(9);
    out.writeInt(10);
    field(out, 10, "many");
  });
  const auto read = oddlyTyped.recordAs<ChatHistoryItem>();
  EXPECT_EQ(read->reasoning, std::nullopt);
  EXPECT_EQ(read->thinkingSeconds, std::nullopt);
  EXPECT_EQ(read->usage, std::nullopt) << "half a count is none";
}

TEST_F(RecordAdaptersTest, UnknownEnumBytesReadAsTheFirstMember) {
  // An enum is a record holding one byte; bytes 7, 9 and 4 lie past the known members and fall
  // back to the first one.
  EXPECT_EQ(*decode(3, [](auto& out) { out.writeByte(7); }).recordAs<ChatRole>(), ChatRole::user);
  EXPECT_EQ(*decode(1, [](auto& out) { out.writeByte(9); }).recordAs<ChatContentType>(),
            ChatContentType::text);
  EXPECT_EQ(*decode(7, [](auto& out) { out.writeByte(4); }).recordAs<ChatType>(), ChatType::text);
}

TEST_F(RecordAdaptersTest, SettingsFieldsDefaultWhenMissing) {
  // One field, index 0, set to true; the two absent fields come out as true and false, the
  // defaults the adapter fills in.
  const Value read = decode(8, [](auto& out) {
    out.writeByte(1);
    out.writeByte(0);
    out.writeBool(true);
  });
  EXPECT_EQ(*read.recordAs<ChatSettings>(), (ChatSettings{true, true, false}));
}

TEST_F(RecordAdaptersTest, ContentWithoutIdGetsAFreshIdEachRead) {
  // Type 2 with two fields: index 0 is a content type record holding byte 2, which reads as an
  // image, and index 1 is the raw text; no id field is written.
  auto content = [](auto& out) {
    out.writeByte(2);
    out.writeByte(0);
    out.beginRecord(1);
    out.writeByte(2);
    field(out, 1, "pic.png");
  };
  const auto first = decode(2, content).recordAs<ChatContent>();
  const auto second = decode(2, content).recordAs<ChatContent>();
  EXPECT_EQ(first->type, ChatContentType::image);
  EXPECT_FALSE(first->id.empty());
  // The same bytes decoded twice give two different ids, so the id is made at read time and not
  // derived from the content.
  EXPECT_NE(first->id, second->id);
}

// A stored piece without an id gets one when its chat is read, and keeps it while the chat
// is packed and unpacked.
TEST_F(RecordAdaptersTest, APieceStoredWithoutIdKeepsTheIdItGetsWhenItsChatIsRead) {
  // A chat with an id and one message whose single text piece has no id; the message record
  // carries its four required fields.
  const Value read = decode(5, [](auto& out) {
    out.writeByte(2);
    field(out, 0, "chat");
    out.writeByte(1);
    out.beginList(1);
    out.beginRecord(0);
    out.writeByte(4);
    out.writeByte(0);
    out.beginRecord(3);
    out.writeByte(0);
    out.writeByte(1);
    out.beginList(1);
    out.beginRecord(2);
    out.writeByte(2);
    out.writeByte(0);
    out.beginRecord(1);
    out.writeByte(0);
    field(out, 1, "hello");
    out.writeByte(2);
    out.writeDateTime(DateTime{0});
    field(out, 3, "id");
  });
  SharedItems& items = read.recordAs<ChatHistory>()->items;
  const std::string id = items->front().content.front().id;
  EXPECT_FALSE(id.empty());
  // Reading the list again returns the same id, and so does the pinned list.
  EXPECT_EQ(items->front().content.front().id, id);
  EXPECT_EQ(items.pin()->front().content.front().id, id);
}

TEST_F(RecordAdaptersTest, ConfigDefaultsMissingFieldsAndSkipsRetiredOnes) {
  // Three fields: index 8 carries the id, while 4 and 13 are retired indices whose text is
  // skipped; every other field takes its default, such as a history length of 7 and the model
  // gpt-4o.
  const Value read = decode(6, [](auto& out) {
    out.writeByte(3);
    field(out, 8, "p1");
    field(out, 4, "retired");
    field(out, 13, "retired");
  });
  const auto config = read.recordAs<ChatConfig>();
  EXPECT_EQ(config->id, "p1");
  EXPECT_EQ(config->historyLen, 7);
  EXPECT_EQ(config->genTitlePrompt, std::nullopt);
  EXPECT_EQ(config->model, "gpt-4o");
  EXPECT_EQ(config->apiKind, ApiKind::openAI) << "a profile stored before kinds";
  EXPECT_EQ(config->contextLength, 0);
  EXPECT_EQ(config->thinkingBudget, 0);
}

// Profiles that use none of the later fields are written as earlier versions wrote them.
TEST_F(RecordAdaptersTest, ConfigKindFieldsAreAddedOnlyWhenSet) {
  const auto plain = std::make_shared<ChatConfig>(ChatConfig::defaults());
  // The byte after the header is the field count; plain defaults write 11.
  EXPECT_EQ(tessel::store::encodeValue(Value::record(plain))[2], 11)
      << "the field count of every profile of earlier versions";
  const Value unknownKind = decode(6, [](auto& out) {
    // Only field 15 is present, holding text the reader does not recognise, so the kind falls back
    // to openAI.
    out.writeByte(1);
    field(out, 15, "a kind of a later version");
  });
  EXPECT_EQ(unknownKind.recordAs<ChatConfig>()->apiKind, ApiKind::openAI);
}

TEST_F(RecordAdaptersTest, RequiredOrWronglyTypedFieldsMakeARecordUnreadable) {
  // Each case builds a record that must throw DecodeError rather than yield an object with holes.
  const std::pair<const char*, std::function<Value()>> cases[] = {
      {"chat without items",
       [] {
         return decode(5, [](auto& out) {
           out.writeByte(1);
           field(out, 0, "id");
         });
       }},
      {"content without raw",
       [] {
         return decode(2, [](auto& out) {
           out.writeByte(1);
           out.writeByte(0);
           out.beginRecord(1);
           out.writeByte(0);
         });
       }},
      {"item without createdAt",
       [] {
         return decode(0, [](auto& out) {
           out.writeByte(3);
           out.writeByte(0);
           out.beginRecord(3);
           out.writeByte(0);
           out.writeByte(1);
           out.beginList(0);
           field(out, 3, "id");
         });
       }},
      {"config with a numeric model",
       [] {
         // Field 3 holds an integer where the profile expects text for its model.
         return decode(6, [](auto& out) {
           out.writeByte(1);
           out.writeByte(3);
           out.writeInt(4);
         });
       }},
      {"tool call without function",
       [] {
         return decode(9, [](auto& out) {
           out.writeByte(1);
           field(out, 0, "c");
         });
       }},
      {"truncated",
       [] {
         // The header promises two fields but only one follows, so reading runs past the end of
         // the bytes.
         return decode(5, [](auto& out) {
           out.writeByte(2);
           field(out, 0, "id");
         });
       }},
  };
  for (const auto& [label, read] : cases) {
    EXPECT_THROW(read(), DecodeError) << label;
  }
}

}  // namespace
}  // namespace quorix::chat
