#pragma once

#include <cstdint>
#include <random>

#include "quorix_app/data/model/chat/chat_history.h"
#include "quorix_app/data/store/history_store.h"

namespace quorix::bench {

// Chats that look like real use: Markdown with code fences, tables and LaTeX, CJK and emoji
// text, and now and then an image piece. The same seed gives the same chats.
class SyntheticChats {
 public:
  explicit SyntheticChats(uint32_t seed) : random_(seed) {}

  chat::ChatHistory chat(int messages);
  chat::ChatHistoryItem message(chat::ChatRole role);

 private:
  std::string userText();
  std::string answerText();
  const char* pick(std::initializer_list<const char*> options);

  std::mt19937 random_;
  int64_t clock_ = 1700000000LL * 1000000;
};

// Writes `chats` chats of `messages` messages each through the history store and waits until
// they are on disk. Returns the bytes of message text written.
size_t writeSyntheticHistory(const store::HistoryStore& history, int chats, int messages,
                             uint32_t seed);

}  // namespace quorix::bench
