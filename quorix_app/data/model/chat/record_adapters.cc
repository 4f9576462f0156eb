/*
 * Writes chat records in the store's binary format and reads them back. A class record body is a
 * field-count byte followed by index-byte and value pairs, and each reader walks them by index,
 * skips indices it does not know, and throws DecodeError when a required field is absent or null.
 * A nested record is a type-id header from beginRecord followed by its body, and each readX reads
 * that header before the body. encodeItems and decodeItems handle a bare message list, anyPiece
 * searches one without building messages, and registerRecordAdapters makes these types encodable
 * wherever a Value holds them.
 */
#include "quorix_app/data/model/chat/record_adapters.h"

#include <algorithm>
#include <memory>

#include "quorix_app/data/model/chat/chat_config.h"
#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/store/value_codec.h"

namespace quorix::chat {
namespace {

using tessel::store::BinaryReader;
using tessel::store::BinaryWriter;
using tessel::store::DecodeError;
using tessel::store::RecordAdapter;
using tessel::store::Tag;
using tessel::store::Value;

// These ids appear in every record header written, so changing one makes stored records read as
// another type; 4 is not used here.
enum TypeId : uint8_t {
  kItem = 0,
  kContentType = 1,
  kContent = 2,
  kRole = 3,
  kHistory = 5,
  kConfig = 6,
  kChatType = 7,
  kSettings = 8,
  kToolCall = 9,
  kFunctionCall = 10,
};

// Calls `onField(index)` for every field of a class record body; `onField` reads the value.
template <class OnField>
void readFields(BinaryReader& in, OnField onField) {
  // The count is one byte, so a body holds at most 255 fields, and onField must consume exactly
  // one value or the next index byte is read from the middle of that value.
  const uint8_t count = in.readByte();
  for (uint8_t i = 0; i < count; ++i) onField(in.readByte());
}

void require(bool present, const char* record, int index) {
  // Used after readFields: a field counts as present only when its value was not null.
  if (!present) {
    throw DecodeError(std::string(record) + " lacks its required field " + std::to_string(index));
  }
}

void writeEnum(BinaryWriter& out, uint8_t typeId, uint8_t code) {
  // An enum record is its header followed by one code byte, with no field count.
  out.beginRecord(typeId);
  out.writeByte(code);
}

// An enum record or null; false for null.
bool readEnumOrNull(BinaryReader& in, uint8_t typeId, uint8_t& code) {
  // On null `code` is left as it was, so callers keep their own default.
  if (!in.readRecordHeaderOrNull(typeId)) return false;
  code = in.readByte();
  return true;
}

template <class T, class ReadOne>
bool readListOrNull(BinaryReader& in, std::vector<T>& into, ReadOne readOne) {
  size_t count = 0;
  // A null list leaves `into` untouched; only a real list clears it and reserves the count from
  // its header.
  if (!in.readListHeaderOrNull(count)) return false;
  into.clear();
  into.reserve(count);
  for (size_t i = 0; i < count; ++i) into.push_back(readOne(in));
  return true;
}

// Content (2)
void writeContentBody(BinaryWriter& out, const ChatContent& content) {
  // Three fields: 0 the type enum, 1 the text, 2 the id.
  out.writeByte(3);
  out.writeByte(0);
  writeEnum(out, kContentType, static_cast<uint8_t>(content.type));
  out.writeByte(1);
  out.writeText(content.raw);
  out.writeByte(2);
  out.writeText(content.id);
}

ChatContent readContentBody(BinaryReader& in) {
  uint8_t type = 0;
  std::string raw, id;
  bool hasType = false, hasRaw = false;
  readFields(in, [&](uint8_t index) {
    switch (index) {
      case 0:
        hasType = readEnumOrNull(in, kContentType, type);
        break;
      case 1:
        hasRaw = in.readTextOrNull(raw);
        break;
      case 2:
        // The id may be absent or null; it then stays empty, and the ChatContent constructor gives
        // it a new short id.
        in.readTextOrNull(id);
        break;
      default:
        in.skipValue();
    }
  });
  require(hasType, "ChatContent", 0);
  require(hasRaw, "ChatContent", 1);
  return ChatContent(std::move(id), std::move(raw), chatContentTypeFromByte(type));
}

ChatContent readContent(BinaryReader& in) {
  in.readRecordHeader(kContent);
  return readContentBody(in);
}

// Function call (10) and tool call (9)
void writeFunctionCallBody(BinaryWriter& out, const FunctionCall& call) {
  // Two fields, both required on read: 0 the name, 1 the arguments.
  out.writeByte(2);
  out.writeByte(0);
  out.writeText(call.name);
  out.writeByte(1);
  out.writeText(call.arguments);
}

FunctionCall readFunctionCallBody(BinaryReader& in) {
  FunctionCall call;
  bool hasName = false, hasArguments = false;
  readFields(in, [&](uint8_t index) {
    switch (index) {
      case 0:
        hasName = in.readTextOrNull(call.name);
        break;
      case 1:
        hasArguments = in.readTextOrNull(call.arguments);
        break;
      default:
        in.skipValue();
    }
  });
  require(hasName, "FunctionCall", 0);
  require(hasArguments, "FunctionCall", 1);
  return call;
}

void writeToolCallBody(BinaryWriter& out, const ToolCall& call) {
  out.writeByte(3);
  out.writeByte(0);
  out.writeText(call.id);
  out.writeByte(1);
  // Field 1 is written so that readers requiring it accept the record.
  out.writeInt(0);  // the only type: function
  out.writeByte(2);
  out.beginRecord(kFunctionCall);
  writeFunctionCallBody(out, call.function);
}

ToolCall readToolCallBody(BinaryReader& in) {
  ToolCall call;
  bool hasId = false, hasType = false, hasFunction = false;
  readFields(in, [&](uint8_t index) {
    switch (index) {
      case 0:
        hasId = in.readTextOrNull(call.id);
        break;
      case 1:
        // Only the type's presence is checked; its value is read and dropped, as ToolCall has no
        // member for it.
        hasType = in.peekTag() != Tag::null;
        if (hasType) {
          in.readInt();
        } else {
          in.skipValue();
        }
        break;
      case 2:
        // The function is a nested record whose header must carry kFunctionCall.
        hasFunction = in.readRecordHeaderOrNull(kFunctionCall);
        if (hasFunction) call.function = readFunctionCallBody(in);
        break;
      default:
        in.skipValue();
    }
  });
  require(hasId, "ToolCall", 0);
  require(hasType, "ToolCall", 1);
  require(hasFunction, "ToolCall", 2);
  return call;
}

ToolCall readToolCall(BinaryReader& in) {
  in.readRecordHeader(kToolCall);
  return readToolCallBody(in);
}

// Item (0). Fields 6 and up belong to answers and are left out when absent, so other
// messages' records stay as earlier versions wrote them, which skip the fields they do not
// know.
void writeItemBody(BinaryWriter& out, const ChatHistoryItem& item) {
  // This count must equal the field pairs written below or the reader misreads the rest. For an
  // answer with reasoning, thinkingSeconds and usage {100, 20, 0}: 1 + 1 + 2 = 4, so the byte is
  // 10 and fields 7 to 10 follow the six base fields.
  const int answerFields = (item.answerEnd ? 1 : 0) + (item.reasoning ? 1 : 0) +
                           (item.thinkingSeconds ? 1 : 0) + (item.usage ? 2 : 0) +
                           (item.usage && item.usage->cachedTokens ? 1 : 0) +
                           (item.thinkingSignature ? 1 : 0);
  out.writeByte(static_cast<uint8_t>(6 + answerFields));
  out.writeByte(0);
  writeEnum(out, kRole, static_cast<uint8_t>(item.role));
  out.writeByte(1);
  out.beginList(item.content.size());
  for (const ChatContent& content : item.content) {
    out.beginRecord(kContent);
    writeContentBody(out, content);
  }
  out.writeByte(2);
  out.writeDateTime(item.createdAt);
  out.writeByte(3);
  out.writeText(item.id);
  out.writeByte(4);
  // Fields 4 and 5 are written as null when unset, so the six base fields are always there.
  item.toolCallId ? out.writeText(*item.toolCallId) : out.writeNull();
  out.writeByte(5);
  if (item.toolCalls) {
    out.beginList(item.toolCalls->size());
    for (const ToolCall& call : *item.toolCalls) {
      out.beginRecord(kToolCall);
      writeToolCallBody(out, call);
    }
  } else {
    out.writeNull();
  }
  if (item.answerEnd) {
    out.writeByte(6);
    out.writeInt(static_cast<int64_t>(*item.answerEnd));
  }
  if (item.reasoning) {
    out.writeByte(7);
    out.writeText(*item.reasoning);
  }
  if (item.thinkingSeconds) {
    out.writeByte(8);
    out.writeInt(*item.thinkingSeconds);
  }
  if (item.usage) {
    out.writeByte(9);
    out.writeInt(item.usage->promptTokens);
    out.writeByte(10);
    out.writeInt(item.usage->completionTokens);
    // A zero cachedTokens is left out; the reader turns a missing one back into 0.
    if (item.usage->cachedTokens) {
      out.writeByte(11);
      out.writeInt(item.usage->cachedTokens);
    }
  }
  if (item.thinkingSignature) {
    out.writeByte(12);
    out.writeText(*item.thinkingSignature);
  }
}

// An integer field, or none for null or a value of another type.
std::optional<int64_t> readOptionalInt(BinaryReader& in) {
  // A value of any other type is skipped whole, so the read goes on with the next field.
  if (in.peekTag() != Tag::integer) {
    in.skipValue();
    return std::nullopt;
  }
  return in.readInt();
}

ChatHistoryItem readItemBody(BinaryReader& in) {
  // Fields that are absent keep the defaults of a new ChatHistoryItem.
  ChatHistoryItem item;
  uint8_t role = 0;
  bool hasRole = false, hasContent = false, hasCreatedAt = false, hasId = false;
  std::optional<int64_t> promptTokens, completionTokens, cachedTokens;
  readFields(in, [&](uint8_t index) {
    switch (index) {
      case 0:
        hasRole = readEnumOrNull(in, kRole, role);
        break;
      case 1:
        hasContent = readListOrNull(in, item.content, &readContent);
        break;
      case 2:
        // Any tag but null counts as present; readDateTime then throws or reads according to what
        // is there.
        hasCreatedAt = in.peekTag() != Tag::null;
        if (hasCreatedAt) {
          item.createdAt = in.readDateTime();
        } else {
          in.skipValue();
        }
        break;
      case 3:
        hasId = in.readTextOrNull(item.id);
        break;
      case 4: {
        std::string toolCallId;
        if (in.readTextOrNull(toolCallId)) item.toolCallId = std::move(toolCallId);
        break;
      }
      case 5: {
        std::vector<ToolCall> calls;
        if (readListOrNull(in, calls, &readToolCall)) item.toolCalls = std::move(calls);
        break;
      }
      case 6:
        if (const auto code = readOptionalInt(in)) item.answerEnd = answerEndFromCode(*code);
        break;
      case 7:
        // Reasoning is kept only when it is text; anything else is skipped and the field stays
        // unset.
        if (in.peekTag() == Tag::text) {
          item.reasoning = in.readText();
        } else {
          in.skipValue();
        }
        break;
      case 8:
        item.thinkingSeconds = readOptionalInt(in);
        break;
      case 9:
        promptTokens = readOptionalInt(in);
        break;
      case 10:
        completionTokens = readOptionalInt(in);
        break;
      case 11:
        cachedTokens = readOptionalInt(in);
        break;
      case 12: {
        std::string signature;
        if (in.readTextOrNull(signature)) item.thinkingSignature = std::move(signature);
        break;
      }
      default:
        in.skipValue();
    }
  });
  require(hasRole, "ChatHistoryItem", 0);
  require(hasContent, "ChatHistoryItem", 1);
  require(hasCreatedAt, "ChatHistoryItem", 2);
  require(hasId, "ChatHistoryItem", 3);
  // The role byte is mapped only after every field is read and the required ones are checked.
  item.role = chatRoleFromByte(role);
  // Usage needs both counts; a cached count alone is dropped.
  if (promptTokens && completionTokens)
    item.usage = TokenUsage{*promptTokens, *completionTokens, cachedTokens.value_or(0)};
  return item;
}

ChatHistoryItem readItem(BinaryReader& in) {
  in.readRecordHeader(kItem);
  return readItemBody(in);
}

// Settings (8)
void writeSettingsBody(BinaryWriter& out, const ChatSettings& settings) {
  // All three switches are always written, so each field is present on read.
  out.writeByte(3);
  out.writeByte(0);
  out.writeBool(settings.headTailMode);
  out.writeByte(1);
  out.writeBool(settings.useTools);
  out.writeByte(2);
  out.writeBool(settings.ignoreContextConstraint);
}

ChatSettings readSettingsBody(BinaryReader& in) {
  ChatSettings settings;
  // A missing or null switch keeps ChatSettings' default, so useTools reads as true unless stored
  // otherwise.
  readFields(in, [&](uint8_t index) {
    switch (index) {
      case 0:
        in.readBoolOrNull(settings.headTailMode);
        break;
      case 1:
        in.readBoolOrNull(settings.useTools);
        break;
      case 2:
        in.readBoolOrNull(settings.ignoreContextConstraint);
        break;
      default:
        in.skipValue();
    }
  });
  return settings;
}

void writeItems(BinaryWriter& out, const ChatItems& items) {
  // The same list shape is read by decodeItems and readHistoryBody.
  out.beginList(items.size());
  for (const ChatHistoryItem& item : items) {
    out.beginRecord(kItem);
    writeItemBody(out, item);
  }
}

// The pieces of an encoded message's content list, in order.
void readPieceViews(BinaryReader& in,
                    std::vector<std::pair<ChatContentType, std::string_view>>& into) {
  // A null list adds no pieces. Each raw is a view into the input, valid only while it is.
  size_t count = 0;
  if (!in.readListHeaderOrNull(count)) return;
  for (size_t i = 0; i < count; ++i) {
    in.readRecordHeader(kContent);
    uint8_t type = 0;
    std::string_view raw;
    readFields(in, [&](uint8_t index) {
      if (index == 0) {
        readEnumOrNull(in, kContentType, type);
      } else if (index == 1 && in.peekTag() == Tag::text) {
        raw = in.readTextView();
      } else {
        in.skipValue();
      }
    });
    into.emplace_back(chatContentTypeFromByte(type), raw);
  }
}

// History (5); indices 3 to 5 are retired.
void writeHistoryBody(BinaryWriter& out, const ChatHistory& chat) {
  // Six fields: 0 id, 1 messages, 2 name, 6 settings, 7 changedAt, 8 syncedAt.
  out.writeByte(6);
  out.writeByte(0);
  out.writeText(chat.id);
  out.writeByte(1);
  // Messages that are not in memory are read for this write alone.
  writeItems(out, *chat.items.pin());
  out.writeByte(2);
  chat.name ? out.writeText(*chat.name) : out.writeNull();
  out.writeByte(6);
  if (chat.settings) {
    out.beginRecord(kSettings);
    writeSettingsBody(out, *chat.settings);
  } else {
    out.writeNull();
  }
  out.writeByte(7);
  out.writeInt(chat.changedAt);
  out.writeByte(8);
  out.writeInt(chat.syncedAt);
}

ChatHistory readHistoryBody(BinaryReader& in) {
  ChatHistory chat;
  bool hasId = false, hasItems = false;
  readFields(in, [&](uint8_t index) {
    switch (index) {
      case 0:
        hasId = in.readTextOrNull(chat.id);
        break;
      case 1:
        // The list is read straight into the new chat's own message list.
        hasItems = readListOrNull(in, chat.items.edit(), &readItem);
        break;
      case 2: {
        std::string name;
        if (in.readTextOrNull(name)) chat.name = std::move(name);
        break;
      }
      case 6:
        if (in.readRecordHeaderOrNull(kSettings)) chat.settings = readSettingsBody(in);
        break;
      case 7:
        // A missing or non-integer value reads as 0, which the chat's fields treat as older than
        // any stamped change.
        chat.changedAt = readOptionalInt(in).value_or(0);
        break;
      case 8:
        chat.syncedAt = readOptionalInt(in).value_or(0);
        break;
      default:
        in.skipValue();
    }
  });
  require(hasId, "ChatHistory", 0);
  require(hasItems, "ChatHistory", 1);
  return chat;
}

// Config (6); indices 4, 5, 6 and 13 are retired. Indices 15 to 18 are written only when
// they differ from the defaults, so records of profiles that use none stay as they were.
void writeConfigBody(BinaryWriter& out, const ChatConfig& config) {
  // Eleven fields are always written: nine texts, historyLen and genTitlePrompt. Each extra adds
  // its bool or 0/1, so a profile with another apiKind and contextLength 8192 gets 13.
  const bool hasKind = config.apiKind != ApiKind::openAI;
  const bool hasExtraBody = !config.extraBody.empty();
  out.writeByte(11 + hasKind + (config.contextLength != 0) + (config.thinkingBudget != 0) +
                hasExtraBody);
  const std::pair<uint8_t, const std::string*> texts[] = {
      {0, &config.prompt},    {1, &config.url},          {2, &config.key},
      {3, &config.model},     {8, &config.id},           {9, &config.name},
      {10, &config.imgModel}, {11, &config.speechModel}, {12, &config.transcribeModel},
  };
  for (const auto& [index, text] : texts) {
    out.writeByte(index);
    out.writeText(*text);
    // historyLen is written as index 7 right after the model, giving the index order 0 to 3, 7, 8
    // to 12.
    if (index == 3) {
      out.writeByte(7);
      out.writeInt(config.historyLen);
    }
  }
  out.writeByte(14);
  config.genTitlePrompt ? out.writeText(*config.genTitlePrompt) : out.writeNull();
  if (hasKind) {
    out.writeByte(15);
    out.writeText(apiKindName(config.apiKind));
  }
  for (const auto& [index, number] : {std::pair<uint8_t, int64_t>{16, config.contextLength},
                                      std::pair<uint8_t, int64_t>{17, config.thinkingBudget}}) {
    // Zero numbers are left out.
    if (!number) continue;
    out.writeByte(index);
    out.writeInt(number);
  }
  if (hasExtraBody) {
    out.writeByte(18);
    out.writeText(config.extraBody);
  }
}

ChatConfig readConfigBody(BinaryReader& in) {
  // Fields that are absent keep what ChatConfig::defaults() gives.
  ChatConfig config = ChatConfig::defaults();
  readFields(in, [&](uint8_t index) {
    switch (index) {
      case 0:
        in.readTextOrNull(config.prompt);
        break;
      case 1:
        in.readTextOrNull(config.url);
        break;
      case 2:
        in.readTextOrNull(config.key);
        break;
      case 3:
        in.readTextOrNull(config.model);
        break;
      case 7:
        if (in.peekTag() == Tag::null) {
          in.skipValue();
        } else {
          config.historyLen = in.readInt();
        }
        break;
      case 8:
        in.readTextOrNull(config.id);
        break;
      case 9:
        in.readTextOrNull(config.name);
        break;
      case 10:
        in.readTextOrNull(config.imgModel);
        break;
      case 11:
        in.readTextOrNull(config.speechModel);
        break;
      case 12:
        in.readTextOrNull(config.transcribeModel);
        break;
      case 14: {
        std::string prompt;
        if (in.readTextOrNull(prompt)) config.genTitlePrompt = std::move(prompt);
        break;
      }
      case 15: {
        std::string kind;
        // An unknown kind name falls back to openAI.
        if (in.readTextOrNull(kind)) config.apiKind = apiKindNamed(kind).value_or(ApiKind::openAI);
        break;
      }
      case 16:
        // Negative values are clamped to 0.
        config.contextLength = std::max<int64_t>(0, in.readInt());
        break;
      case 17:
        config.thinkingBudget = std::max<int64_t>(0, in.readInt());
        break;
      case 18:
        in.readTextOrNull(config.extraBody);
        break;
      default:
        in.skipValue();
    }
  });
  return config;
}

// Adapters for records held in a box value: the object is shared through the value.
template <class T, void (*WriteBody)(BinaryWriter&, const T&), T (*ReadBody)(BinaryReader&)>
RecordAdapter classAdapter(uint8_t typeId) {
  // The function pointers are template arguments, so the lambdas capture nothing. Writing takes
  // the T out of the Value and writes its body; reading builds a shared T from a body and wraps it
  // in a record Value.
  return RecordAdapter{
      typeId, typeid(T),
      [](const Value& value, BinaryWriter& out) { WriteBody(out, *value.recordAs<T>()); },
      [](BinaryReader& in) { return Value::record(std::make_shared<T>(ReadBody(in))); }};
}

template <class Enum, Enum (*FromByte)(uint8_t)>
RecordAdapter enumAdapter(uint8_t typeId) {
  // An enum value is stored as its one-byte code.
  return RecordAdapter{typeId, typeid(Enum),
                       [](const Value& value, BinaryWriter& out) {
                         out.writeByte(static_cast<uint8_t>(*value.recordAs<Enum>()));
                       },
                       [](BinaryReader& in) {
                         return Value::record(std::make_shared<Enum>(FromByte(in.readByte())));
                       }};
}

}  // namespace

std::string encodeItems(const ChatItems& items) {
  // The result has the same shape as the messages field inside a history record.
  BinaryWriter out;
  writeItems(out, items);
  return out.take();
}

ChatItems decodeItems(std::string_view encoded) {
  BinaryReader in(encoded);
  ChatItems items;
  // A null list and any bytes left after the list are both rejected.
  if (!readListOrNull(in, items, &readItem) || !in.atEnd()) {
    throw DecodeError("Not the encoding of a chat's messages");
  }
  return items;
}

bool anyPiece(std::string_view encoded, const std::function<bool(const PieceView&)>& test) {
  // Gives true at the first piece `test` accepts and false for a null list. The views point into
  // `encoded`, so `test` must not keep them past its call.
  BinaryReader in(encoded);
  size_t count = 0;
  if (!in.readListHeaderOrNull(count)) return false;
  // A message's id follows its content, so its pieces wait for it; the list keeps its memory
  // from one message to the next.
  thread_local std::vector<std::pair<ChatContentType, std::string_view>> pieces;
  for (size_t i = 0; i < count; ++i) {
    in.readRecordHeader(kItem);
    pieces.clear();
    std::string_view itemId;
    // Skipping a record builds it, so the role and the time, in every message, are read.
    readFields(in, [&](uint8_t index) {
      // The role is read only to move past it, then dropped.
      uint8_t role = 0;
      if (index == 0) {
        readEnumOrNull(in, kRole, role);
      } else if (index == 1) {
        readPieceViews(in, pieces);
      } else if (index == 2 && in.peekTag() == Tag::record) {
        in.readDateTime();
      } else if (index == 3 && in.peekTag() == Tag::text) {
        itemId = in.readTextView();
      } else {
        in.skipValue();
      }
    });
    for (const auto& [type, raw] : pieces) {
      // itemId is an empty view when the message's id is missing or not text.
      if (test(PieceView{type, raw, itemId})) return true;
    }
  }
  return false;
}

void registerRecordAdapters() {
  using tessel::store::RecordAdapters;
  // Each TypeId gets an adapter, and the store's own DateTime adapter is added with them.
  RecordAdapters::add(classAdapter<ChatHistoryItem, &writeItemBody, &readItemBody>(kItem));
  RecordAdapters::add(enumAdapter<ChatContentType, &chatContentTypeFromByte>(kContentType));
  RecordAdapters::add(classAdapter<ChatContent, &writeContentBody, &readContentBody>(kContent));
  RecordAdapters::add(enumAdapter<ChatRole, &chatRoleFromByte>(kRole));
  RecordAdapters::add(tessel::store::dateTimeAdapter());
  RecordAdapters::add(classAdapter<ChatHistory, &writeHistoryBody, &readHistoryBody>(kHistory));
  RecordAdapters::add(classAdapter<ChatConfig, &writeConfigBody, &readConfigBody>(kConfig));
  RecordAdapters::add(enumAdapter<ChatType, &chatTypeFromByte>(kChatType));
  RecordAdapters::add(classAdapter<ChatSettings, &writeSettingsBody, &readSettingsBody>(kSettings));
  RecordAdapters::add(classAdapter<ToolCall, &writeToolCallBody, &readToolCallBody>(kToolCall));
  RecordAdapters::add(
      classAdapter<FunctionCall, &writeFunctionCallBody, &readFunctionCallBody>(kFunctionCall));
}

}  // namespace quorix::chat
