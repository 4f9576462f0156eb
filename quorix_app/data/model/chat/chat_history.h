#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorix_app/data/model/chat/chat_enums.h"
#include "tessel/async/task.h"
#include "tessel/store/value.h"
#include "tessel/utils/heap_optional.h"

namespace tessel::json {
class StreamNode;
class Sink;
}  // namespace tessel::json

namespace quorix::chat {

// A piece of a message: a text, or where an image or audio file is.
struct ChatContent {
  // An empty `id` becomes a new short id.
  ChatContent(std::string id, std::string raw, ChatContentType type);

  ChatContentType type;
  std::string raw;
  std::string id;

  ChatContent copyWith(std::string newRaw) const {
    return ChatContent(id, std::move(newRaw), type);
  }
  void writeJson(tessel::json::Sink& out) const;
  tessel::store::Value toJson() const;
  static ChatContent fromJson(const tessel::store::Value& json);
  friend bool operator==(const ChatContent&, const ChatContent&) = default;
};

struct FunctionCall {
  std::string name;
  std::string arguments;
  friend bool operator==(const FunctionCall&, const FunctionCall&) = default;
};

// A tool call the model asked for; its type is always "function".
struct ToolCall {
  std::string id;
  FunctionCall function;
  void writeJson(tessel::json::Sink& out) const;
  tessel::store::Value toJson() const;
  static ToolCall fromJson(const tessel::store::Value& json);
  friend bool operator==(const ToolCall&, const ToolCall&) = default;
};

// The tokens one answer used, as the service counted them.
struct TokenUsage {
  int64_t promptTokens = 0;
  int64_t completionTokens = 0;
  // Of the prompt tokens, those the service read from its cache of an earlier request.
  int64_t cachedTokens = 0;
  friend bool operator==(const TokenUsage&, const TokenUsage&) = default;
};

// Per-chat switches.
struct ChatSettings {
  bool headTailMode = false;
  bool useTools = true;
  bool ignoreContextConstraint = false;

  ChatSettings copyWith(std::optional<bool> newHeadTailMode,
                        std::optional<bool> newIgnoreContextConstraint,
                        std::optional<bool> newUseTools) const;
  void writeJson(tessel::json::Sink& out) const;
  tessel::store::Value toJson() const;
  static ChatSettings fromJson(const tessel::store::Value& json);
  friend bool operator==(const ChatSettings&, const ChatSettings&) = default;
};

// A message.
struct ChatHistoryItem {
  ChatRole role = ChatRole::user;
  std::vector<ChatContent> content;
  tessel::store::DateTime createdAt;
  std::string id;
  // The fields below are empty in most messages; a chat store holds many messages, so the
  // larger ones are kept on the heap only when set.
  tessel::HeapOptional<std::string> toolCallId;
  tessel::HeapOptional<std::vector<ToolCall>> toolCalls;
  // For an answer: how it ended when it did not end normally; none for a whole answer.
  std::optional<AnswerEnd> answerEnd;
  // For an answer: what the model thought before answering. Never sent back to it.
  tessel::HeapOptional<std::string> reasoning;
  // How long it thought, once the answer began or ended.
  std::optional<int64_t> thinkingSeconds;
  tessel::HeapOptional<TokenUsage> usage;
  // What vouches for the thinking when a service that checks it is sent it back.
  tessel::HeapOptional<std::string> thinkingSignature;

  // A message created now with a new id.
  static ChatHistoryItem gen(std::vector<ChatContent> content, ChatRole role,
                             std::optional<std::string> toolCallId = std::nullopt,
                             std::optional<std::vector<ToolCall>> toolCalls = std::nullopt);
  // A message with one text piece.
  static ChatHistoryItem single(ChatRole role, std::string raw = "",
                                std::optional<tessel::store::DateTime> createdAt = std::nullopt);

  ChatHistoryItem copyWith(std::vector<ChatContent> newContent) const;
  void writeJson(tessel::json::Sink& out) const;
  tessel::store::Value toJson() const;
  static ChatHistoryItem fromJson(const tessel::store::Value& json);
  friend bool operator==(const ChatHistoryItem&, const ChatHistoryItem&) = default;
};

using ChatItems = std::vector<ChatHistoryItem>;

class StoredItems;

// A chat's messages, shared by every copy of the handle. A reader on another thread holds a
// pinned version that never changes under it: a change made while a version is pinned goes
// to a fresh copy of the list, which the handles then share. The messages of a stored chat
// that nobody has open stay in its row (see StoredItems): they are read when first needed
// and let go again by release().
class SharedItems {
 public:
  SharedItems() : SharedItems(ChatItems{}) {}
  explicit SharedItems(ChatItems items)
      : holder_(std::make_shared<Holder>(std::make_shared<ChatItems>(std::move(items)))) {}
  explicit SharedItems(std::shared_ptr<const StoredItems> stored)
      : holder_(std::make_shared<Holder>(nullptr, std::move(stored))) {}

  // The messages, on the thread that owns the chat; stored ones are read now and kept until
  // release(). A row that does not read gives none (see unreadable()).
  const ChatItems& operator*() const { return loadedItems(); }
  const ChatItems* operator->() const { return &loadedItems(); }
  // The list to change, on the thread that owns the chat. A reference into it, or into what
  // the operators above return, stays valid until the next pin() or release().
  ChatItems& edit();

  // What the chat list shows, known without reading the messages.
  size_t size() const;
  bool empty() const { return size() == 0; }
  std::optional<tessel::store::DateTime> lastCreatedAt() const;

  // The messages as they are now, for a reader that may be on another thread. Stored ones
  // are read for that reader alone.
  std::shared_ptr<const ChatItems> pin() const;
  // A handle of its own on the messages as they are now, for a reader on another thread:
  // changes made through either handle go to a fresh copy.
  SharedItems frozen() const;

  // Whether the messages are in memory.
  bool loaded() const { return holder_->current != nullptr; }
  // Reads stored messages on a worker, so that the thread that owns the chat need not wait
  // for them; fails with tessel::Error when their row does not read.
  tessel::Task<void> load() const;
  // Whether reading the stored messages failed: writing the chat would lose them.
  bool unreadable() const { return holder_->unreadable; }

  // Changes made through edit() so far, to tell whether what was written is still current.
  uint64_t editCount() const { return holder_->edits; }
  // The messages as they were after `editCount` edits are now on disk in `where`; nothing
  // happens when they changed since.
  void markStored(uint64_t editCount, std::shared_ptr<const StoredItems> where);
  // Lets go of messages that are on disk as they are; readers keep their pins.
  void release();

 private:
  struct Holder {
    // At least one of them is set; both while the messages in memory are the stored ones.
    std::shared_ptr<ChatItems> current;
    std::shared_ptr<const StoredItems> stored;
    uint64_t edits = 0;
    bool unreadable = false;
    // After a failed read: nothing to show, and nothing that may be written over the row.
    void markUnreadable() {
      current = std::make_shared<ChatItems>();
      stored = nullptr;
      unreadable = true;
    }
  };
  explicit SharedItems(std::shared_ptr<Holder> holder) : holder_(std::move(holder)) {}
  const ChatItems& loadedItems() const;
  std::shared_ptr<Holder> holder_;
};

// A chat. Copies made by copyWith share the message list.
struct ChatHistory {
  std::string id;
  SharedItems items;
  std::optional<std::string> name;
  std::optional<ChatSettings> settings;
  // When the chat last changed, in milliseconds since the epoch on the machine that changed it;
  // 0 for a chat stored before changes were stamped, older than any stamped change.
  int64_t changedAt = 0;
  // The `changedAt` this machine and the sync server last agreed on. Never leaves the machine.
  int64_t syncedAt = 0;

  // A new chat with a new id and nothing in it.
  static ChatHistory empty();
  // The first-start help chat, titled `helpTitle`, with one system message `helpText`.
  static ChatHistory example(std::string helpTitle, std::string helpText);

  ChatHistory copyWith(std::optional<std::string> newName,
                       std::optional<ChatSettings> newSettings) const;
  // A copy for another thread to read, with the messages as they are now.
  ChatHistory frozen() const {
    return ChatHistory{id, items.frozen(), name, settings, changedAt, syncedAt};
  }
  // Whether this is still the untouched help chat titled `helpTitle`.
  bool isInitHelp(std::string_view helpTitle) const;
  // Whether some piece of some message contains one of the keywords (case-sensitive).
  bool containsKeywords(const std::vector<std::string>& keywords) const;

  void writeJson(tessel::json::Sink& out) const;
  tessel::store::Value toJson() const;
  static ChatHistory fromJson(const tessel::store::Value& json);
  // The same, straight from a streamed document, for large ones.
  static ChatHistory fromJson(tessel::json::StreamNode json);
};

}  // namespace quorix::chat
