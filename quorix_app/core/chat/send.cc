#include "quorix_app/core/chat/send.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "build_settings.h"
#include "quorix_app/core/backup/bak_sync.h"
#include "quorix_app/core/chat/chat_title.h"
#include "quorix_app/core/chat/error_block.h"
#include "quorix_app/core/chat/message_conversion.h"
#include "quorix_app/core/home/answer_notice.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/core/tools/tool_calls.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/async/cancellable.h"
#include "tessel/async/spawn.h"
#include "tessel/async/timer.h"
#include "tessel/json/json.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/log/logger.h"
#include "tessel/utils/iso_time.h"

namespace quorix::chat {
namespace {

using home::home;
using home::tell;
using l10n::l10n;
using tessel::Task;
using tessel::store::List;

void setChatFabAutoHide(bool enabled) {
  if (home().ui) home().ui->setChatFabAutoHide(enabled);
}

// The message to change; valid until the chat's messages are next pinned by a reader, so
// found again after every wait.
ChatHistoryItem* findItem(ChatHistory& chat, const std::string& id) {
  ChatItems& items = chat.items.edit();
  // The item sought is nearly always the last one.
  const auto found = std::find_if(items.rbegin(), items.rend(),
                                  [&](const ChatHistoryItem& item) { return item.id == id; });
  return found == items.rend() ? nullptr : &*found;
}

void eraseItem(ChatHistory& chat, const std::string& id) {
  std::erase_if(chat.items.edit(), [&](const ChatHistoryItem& item) { return item.id == id; });
}

// Nothing arrived for it: no text and no thinking.
bool isEmptyAnswer(const ChatHistoryItem& item) {
  return !item.reasoning && std::all_of(item.content.begin(), item.content.end(),
                                        [](const ChatContent& piece) { return piece.raw.empty(); });
}

void markBusy(const std::string& id) {
  home().loadingChatIds.insert(id);
  home().loadingChatIdRN.notify();
}

void markIdle(const std::string& id) {
  home().loadingChatIds.erase(id);
  home().loadingChatIdRN.notify();
}

// What the model is told of one call: the tool's result, or why there is none, so that
// every call is answered. A failure is kept to be shown in the chat.
struct ToolAnswer {
  std::vector<ChatContent> pieces;
  std::exception_ptr failure;
};

Task<ToolAnswer> answerToolCall(ToolCall call, tools::ToolCalls::Log onToolLog) {
  const auto text = [](std::string raw) {
    return std::vector{ChatContent("", std::move(raw), ChatContentType::text)};
  };
  std::exception_ptr failure;
  try {
    auto pieces = co_await tools::ToolCalls::registered()->handle(std::move(call), onToolLog);
    const auto emptyPiece = [](const ChatContent& piece) { return piece.raw.empty(); };
    if (pieces && !pieces->empty() && !std::ranges::any_of(*pieces, emptyPiece)) {
      co_return ToolAnswer{std::move(*pieces)};
    }
    co_return ToolAnswer{text(std::string(tools::emptyToolResult))};
  } catch (...) {
    failure = std::current_exception();
  }
  co_return ToolAnswer{text(std::string(tools::failedToolCall) + tessel::describe(failure).text),
                       failure};
}

// The answer in `chatId` failed: the error shows in the chat, and on the desktop for someone
// looking elsewhere.
void failAnswer(const std::exception_ptr& error, const std::string& chatId,
                const std::string& tag) {
  onErr(error, chatId, tag);
  home::noticeAnswerEnd(chatId, errorBlockText(error));
}

// One complete request offering the tools, then each call the model makes, run with the
// user's permission. The request's messages grow by the exchange; none when it failed.
Task<std::optional<List>> toolPass(store::ChatRef chat, std::string chatId, std::string model,
                                   List messages, List toolSchemas,
                                   std::shared_ptr<ChatCompletionsClient> client) {
  const ChatHistoryItem placeholder = ChatHistoryItem::single(ChatRole::tool, "");
  chat->items.edit().push_back(placeholder);
  markBusy(placeholder.id);
  home().chatRN.notify();
  home::autoScroll(chatId);

  CompletionMessage response;
  try {
    if (!client) throw tessel::Error("No model service client");
    response = co_await client->create({model, messages, std::move(toolSchemas)});
  } catch (...) {
    markIdle(placeholder.id);
    failAnswer(std::current_exception(), chatId, "Tool");
    co_return std::nullopt;
  }

  if (!response.toolCalls.empty()) {
    const ChatHistoryItem callMessage =
        ChatHistoryItem::gen({}, ChatRole::assist, std::nullopt, response.toolCalls);
    chat->items.edit().push_back(callMessage);
    messages.push_back(toOpenAI(callMessage));
    const std::string placeholderId = placeholder.id;
    auto onToolLog = [chat, placeholderId](std::string text) {
      ChatHistoryItem* shown = findItem(*chat, placeholderId);
      if (!shown || shown->content.empty()) return;
      shown->content.front().raw = std::move(text);
      home().notifyItem(placeholderId);
    };
    std::vector<std::exception_ptr> failures;
    for (const ToolCall& call : response.toolCalls) {
      ToolAnswer answer = co_await answerToolCall(call, onToolLog);
      const ChatHistoryItem result =
          ChatHistoryItem::gen(std::move(answer.pieces), ChatRole::tool, call.id);
      chat->items.edit().push_back(result);
      messages.push_back(toOpenAI(result));
      if (answer.failure) failures.push_back(answer.failure);
    }
    // After every answer, so that no error block stands between a call and its answer.
    for (const std::exception_ptr& failure : failures) onErr(failure, chatId, "Tool call");
  }

  home().notifyItem(placeholder.id);
  eraseItem(*chat, placeholder.id);
  home().chatRN.notify();
  home().chatItemRNMap.erase(placeholder.id);
  markIdle(placeholder.id);
  co_return messages;
}

// The chat is free again: the send ended, failed, or the person stopped it.
void endSend(const std::string& chatId) {
  markIdle(chatId);
  home().sendBtnRN.notify();
  setChatFabAutoHide(true);
}

// The connections of the answers streaming now, by chat, so that stop can close them.
std::multimap<std::string, GCancellable*>& streamingAnswers() {
  static std::multimap<std::string, GCancellable*> answers;
  return answers;
}

// One answer's connection, known to stop while it streams; closed when the answer ends.
class StreamingAnswer {
 public:
  explicit StreamingAnswer(const std::string& chatId)
      : entry_(streamingAnswers().emplace(chatId, cancellable_.get())) {}
  StreamingAnswer(const StreamingAnswer&) = delete;
  StreamingAnswer& operator=(const StreamingAnswer&) = delete;
  ~StreamingAnswer() { streamingAnswers().erase(entry_); }

  GCancellable* cancellable() const { return cancellable_.get(); }
  bool stopped() const { return cancellable_.cancelled(); }

 private:
  tessel::Cancellable cancellable_;
  std::multimap<std::string, GCancellable*>::iterator entry_;
};

// The growing answer is stored at most this often, so a crash loses no more of it.
constexpr auto growingAnswerStoreGap = std::chrono::seconds(1);

// A stopped answer keeps what arrived; one that received nothing leaves no trace.
void keepStopped(ChatHistory& chat, const std::string& answerId) {
  ChatHistoryItem* answer = findItem(chat, answerId);
  if (!answer) return;
  if (isEmptyAnswer(*answer)) {
    eraseItem(chat, answerId);
    home().chatRN.notify();
    return;
  }
  answer->answerEnd = AnswerEnd::stopped;
  home().notifyItem(answerId);
}

// The thinking is over once the answer begins or the stream ends; how long it took is kept.
void endThinking(ChatHistoryItem& answer) {
  if (!answer.reasoning || answer.thinkingSeconds) return;
  answer.thinkingSeconds = (tessel::nowMicros() - answer.createdAt.micros) / 1'000'000;
}

// Adds what `chunk` brings to `answer`; whether it changed.
bool grow(ChatHistoryItem& answer, const Chunk& chunk) {
  if (chunk.usage) answer.usage = chunk.usage;
  if (chunk.reasoning) answer.reasoning = answer.reasoning.value_or("") + *chunk.reasoning;
  if (chunk.content) {
    endThinking(answer);
    answer.content.front().raw += *chunk.content;
  }
  return chunk.usage || chunk.reasoning || chunk.content;
}

// Grows the answer chunk by chunk until the stream ends, then stores the chat. The stored
// answer counts as cut off until the service says it is finished.
Task<void> streamAnswer(store::ChatRef chat, std::string chatId, std::string answerId,
                        std::shared_ptr<ChatCompletionsClient> client, CompletionRequest request) {
  StreamingAnswer streaming(chatId);
  request.cancellable = streaming.cancellable();
  home::storeChat(chatId);
  auto lastStored = std::chrono::steady_clock::now();
  bool finished = false;
  try {
    if (!client) throw tessel::Error("No model service client");
    ChunkStream stream = co_await client->createStream(std::move(request));
    while (const auto chunk = co_await stream.next()) {
      ChatHistoryItem* answer = findItem(*chat, answerId);
      if (!answer || answer->content.empty() || !grow(*answer, *chunk)) continue;
      home().notifyItem(answerId);
      home::autoScroll(chatId);
      if (const auto now = std::chrono::steady_clock::now();
          now - lastStored >= growingAnswerStoreGap) {
        lastStored = now;
        home::storeChat(chatId);
      }
    }
    if (!stream.complete()) throw tessel::Error(l10n.answerCutOffTip());
    if (ChatHistoryItem* answer = findItem(*chat, answerId)) {
      answer->answerEnd.reset();
      // Its body was drawn with the note that shows if it never ends.
      home().notifyItem(answerId);
    }
    finished = true;
  } catch (const tessel::CancelledError&) {
    keepStopped(*chat, answerId);
  } catch (...) {
    home().loadingChatIds.erase(answerId);
    failAnswer(std::current_exception(), chatId, "Listen text stream");
  }
  if (ChatHistoryItem* answer = findItem(*chat, answerId)) endThinking(*answer);
  // Stop freed the chat already, and a send started since may hold it now.
  if (!streaming.stopped()) endSend(chatId);
  markIdle(answerId);
  home::storeChat(chatId);
  // A stopped answer was seen ending; a failed one told the desktop with its error.
  const ChatHistoryItem* answer = findItem(*chat, answerId);
  if (finished && answer && !answer->content.empty())
    home::noticeAnswerEnd(chatId, answer->content.front().raw);
  // The stored chat goes out with the next backup.
  if (!store::Stores::setting().remoteSyncOn()) co_return;
  co_await tessel::sleepFor(std::chrono::milliseconds(300));
  backup::BakSync::shared().sync();
}

}  // namespace

bool validChatCfg() {
  const ChatConfig& profile = res::OpenAICfg::current();
  if ((!profile.url.empty() && profile.url != build_settings::openaiOrigin) ||
      !profile.key.empty()) {
    return true;
  }
  tell(l10n.emptyFields(l10n.secretKey() + " | Api Url"));
  return false;
}

Task<void> onCreateRequest(std::string chatId) {
  if (!validChatCfg()) co_return;
  if (const auto current = home().curChat(); current && current->isInitHelp(l10n.help())) {
    chatId = home::newChat()->id;
    home::switchChat(chatId);
  }
  home::UiPort& screen = home::ui();
  std::string text = screen.inputText();
  if (text.empty()) co_return;
  screen.unfocusInput();
  std::optional<std::string> image;
  if (const auto& picked = home().filePicked.value())
    image = picked->remote.value_or(picked->local);
  co_await onCreateText(std::move(chatId), std::move(text), std::move(image));
}

Task<void> onCreateText(std::string chatId, std::string text, std::optional<std::string> image) {
  store::ChatRef chat = home().allHistories.find(chatId);
  if (!chat) {
    tell("Chat(" + chatId + ") not found");
    co_return;
  }
  const ChatConfig profile = res::OpenAICfg::current();
  const std::shared_ptr<ChatCompletionsClient> client = res::OpenAICfg::client();

  std::vector<ChatContent> stored{ChatContent("", text, ChatContentType::text)};
  std::vector<ChatContent> sent{ChatContent("", text, ChatContentType::text)};
  if (image) {
    stored.emplace_back("", *image, ChatContentType::image);
    sent.push_back(co_await toApi(ChatContent("", *image, ChatContentType::image)));
  }
  const ChatHistoryItem userMessage = ChatHistoryItem::gen(std::move(stored), ChatRole::user);
  List messages = co_await historyCarried(*chat);
  messages.push_back(toOpenAI(ChatHistoryItem::gen(std::move(sent), ChatRole::user)));

  chat->items.edit().push_back(userMessage);
  tessel::spawn(genChatTitle(chatId, profile));
  if (home().ui) home().ui->clearInput();
  home().chatRN.notify();
  home().loadingChatIds.insert(chatId);
  home::autoScroll(chatId);

  tools::ToolCalls* toolCalls = tools::ToolCalls::registered();
  if (toolCalls && res::OpenAICfg::isToolCompatible() &&
      (!chat->settings || chat->settings->useTools)) {
    List schemas = toolCalls->tools();
    if (!schemas.empty()) {
      auto extended = co_await toolPass(chat, chatId, profile.model, std::move(messages),
                                        std::move(schemas), client);
      if (!extended) co_return;
      messages = std::move(*extended);
    }
  }

  ChatHistoryItem answer = ChatHistoryItem::single(ChatRole::assist);
  answer.answerEnd = AnswerEnd::cutOff;
  chat->items.edit().push_back(answer);
  home().chatRN.notify();
  markBusy(answer.id);
  home().filePicked.setValue(std::nullopt);
  home().sendBtnRN.notify();
  setChatFabAutoHide(false);
  co_await streamAnswer(chat, chatId, answer.id, client, {profile.model, std::move(messages)});
}

void onStopStreamSub(const std::string& chatId) {
  const auto [first, last] = streamingAnswers().equal_range(chatId);
  for (auto each = first; each != last; ++each) g_cancellable_cancel(each->second);
  endSend(chatId);
}

void onErr(const std::exception_ptr& error, const std::string& chatId, const std::string& tag) {
  tessel::Loggers::app().warning(tag + ": " + tessel::describe(error).text);
  endSend(chatId);

  const store::ChatRef chat = home().allHistories.find(chatId);
  if (!chat) return;
  ChatItems& items = chat->items.edit();
  if (!items.empty() &&
      (items.back().role == ChatRole::assist || items.back().role == ChatRole::tool) &&
      isEmptyAnswer(items.back())) {
    items.pop_back();
  }
  items.push_back(ChatHistoryItem::single(ChatRole::system, errorBlockText(error)));
  home().chatRN.notify();
  if (store::Stores::setting().saveErrChat().fetch()) home::storeChat(chatId);
  home().sendBtnRN.notify();
}

Task<void> onTapReplay(std::string chatId, ChatHistoryItem item) {
  if (item.role != ChatRole::user) co_return;
  const bool confirmed = co_await home::ui().confirm(
      l10n.attention(), l10n.replay() + " ?\n" + l10n.replayTip(), true);
  if (confirmed) co_await onReplay(std::move(chatId), std::move(item));
}

Task<void> onReplay(std::string chatId, ChatHistoryItem item) {
  if (!validChatCfg() || home().loadingChatIds.contains(chatId)) co_return;
  const store::ChatRef chat = home().allHistories.find(chatId);
  if (!chat) {
    tell("Replay Chat(" + chatId + ") not found");
    co_return;
  }
  ChatItems& items = chat->items.edit();
  const auto position = std::find_if(
      items.begin(), items.end(), [&](const ChatHistoryItem& each) { return each.id == item.id; });
  if (position == items.end()) {
    const std::string message =
        "Replay Chat(" + chatId + ") item(" + tessel::json::write(item.toJson()) + ") not found";
    tessel::Loggers::app().warning(message);
    if (home().ui)
      home().ui->showSnackBar(tessel::l10n::LibL10n::current().fail() + ": " + message);
    co_return;
  }
  items.erase(position, items.end());

  std::optional<std::string> text;
  std::optional<std::string> image;
  for (const ChatContent& piece : item.content) {
    if (piece.type == ChatContentType::text && !text) text = piece.raw;
    if (piece.type == ChatContentType::image && !image) image = piece.raw;
  }
  tessel::spawn(onCreateText(std::move(chatId), text.value_or(""), std::move(image)));
}

}  // namespace quorix::chat
