/*
 * Generates repeatable chat data from one mt19937 seed. pick draws uniformly from fixed text
 * lists, and message advances a synthetic clock and builds one item. chat alternates user and
 * assistant messages, and writeSyntheticHistory puts many chats through the history store, then
 * waits for one flush. Every draw comes from random_, so the same seed and the same order of calls
 * give the same chats.
 */
#include "bench/synthetic_chats.h"

#include <vector>

#include "tessel/async/run_until.h"

namespace quorix::bench {

using chat::ChatContent;
using chat::ChatContentType;
using chat::ChatHistory;
using chat::ChatHistoryItem;
using chat::ChatRole;

const char* SyntheticChats::pick(std::initializer_list<const char*> options) {
  // The list must be non-empty: size() - 1 on an empty list would wrap around. Every caller passes
  // fixed, non-empty lists.
  const size_t at = std::uniform_int_distribution<size_t>(0, options.size() - 1)(random_);
  return *(options.begin() + at);
}

std::string SyntheticChats::userText() {
  return pick({
      "How do I reverse a linked list in C++ without extra memory?",
      "请帮我把这段话翻译成英文：今天的天气非常好，我们去公园散步吧。",
      "Explain the difference between TCP and UDP like I'm five 🙂",
      "Write a haiku about autumn leaves 🍂",
      "これは何ですか？ Can you summarise the attached picture?",
      "What is the derivative of $x^2 \\sin x$?",
      "Give me a table comparing Rust, Go and C++ for systems work.",
      "Fix this: `for (int i = 0; i <= v.size(); i++) sum += v[i];`",
  });
}

std::string SyntheticChats::answerText() {
  std::string text = pick({
      "Sure! Here is a short explanation.\n\n",
      "好的，下面是详细的回答：\n\n",
      "Great question 🎉 Let's go step by step.\n\n",
  });
  // Two to six sections inclusive, each drawn independently, so the same section can repeat.
  const int sections = std::uniform_int_distribution<int>(2, 6)(random_);
  for (int i = 0; i < sections; ++i) {
    text += pick({
        "## Idea\n\nWalk the list once, turning each `next` pointer around as you go. Keep three "
        "pointers: the previous node, the current one and the next one.\n\n",
        "```cpp\nNode* reverse(Node* head) {\n  Node* previous = nullptr;\n  while (head) {\n"
        "    Node* next = head->next;\n    head->next = previous;\n    previous = head;\n"
        "    head = next;\n  }\n  return previous;\n}\n```\n\n",
        "| Language | Memory safety | Speed | Build |\n|---|---|---|---|\n| Rust | yes | fast | "
        "cargo |\n| Go | GC | fast | go build |\n| C++ | manual | fastest | CMake |\n\n",
        "By the product rule:\n\n$$\\frac{d}{dx}\\left(x^2 \\sin x\\right) = 2x \\sin x + x^2 "
        "\\cos x$$\n\nwhere $\\sin$ and $\\cos$ are the usual functions.\n\n",
        "TCP 是面向连接的协议，保证数据按顺序、可靠地到达；UDP 则不建立连接，速度更快，但可能丢包。"
        "就像打电话 📞 和寄明信片 📮 的区别。\n\n",
        "- Read the error message first\n- Check the loop bound: `i < v.size()`\n- Prefer a "
        "range-based `for`\n\n> Off-by-one errors are the classic bug.\n\n",
        "Crimson leaves drifting\nwhispering to the cold ground\nautumn says goodbye 🍁\n\n",
    });
  }
  return text;
}

ChatHistoryItem SyntheticChats::message(ChatRole role) {
  // Each message moves the clock on by 1 to 600 seconds, given in microseconds, so createdAt
  // strictly increases within one generator.
  clock_ += std::uniform_int_distribution<int64_t>(1, 600)(random_) * 1000000;
  std::vector<ChatContent> content;
  content.emplace_back("", role == ChatRole::user ? userText() : answerText(),
                       ChatContentType::text);
  // Draw 0 out of 0–9 gives one user message in ten an image piece as well as its text.
  if (role == ChatRole::user && std::uniform_int_distribution<int>(0, 9)(random_) == 0) {
    content.emplace_back("", "/home/user/.config/Quorix/img/3f2a9c81b7e4.jpg",
                         ChatContentType::image);
  }
  ChatHistoryItem item = ChatHistoryItem::gen(std::move(content), role);
  item.createdAt.micros = clock_;
  return item;
}

ChatHistory SyntheticChats::chat(int messages) {
  ChatHistory chat = ChatHistory::empty();
  chat.name = pick({"Linked lists", "翻译", "Networking 101", "Autumn haiku 🍂", "Calculus"});
  for (int i = 0; i < messages; ++i) {
    // Even indexes are user messages, so 200 messages give 100 of each role, starting with the
    // user.
    chat.items.edit().push_back(message(i % 2 == 0 ? ChatRole::user : ChatRole::assist));
  }
  return chat;
}

size_t writeSyntheticHistory(const store::HistoryStore& history, int chats, int messages,
                             uint32_t seed) {
  SyntheticChats generator(seed);
  size_t textBytes = 0;
  for (int i = 0; i < chats; ++i) {
    auto chat = std::make_shared<ChatHistory>(generator.chat(messages));
    for (const ChatHistoryItem& item : *chat->items) {
      // The count covers the raw of every piece, including the path of an image piece.
      for (const ChatContent& piece : item.content) textBytes += piece.raw.size();
    }
    // put is not awaited here; the single flush below waits until every queued chat is on disk.
    tessel::Task<void> written = history.put(std::move(chat));
  }
  tessel::runUntil(history.box().flush(), std::chrono::minutes(10));
  return textBytes;
}

}  // namespace quorix::bench
