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
#include "tessel/error/error.h"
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

void markBusy(const std::string& id) {
  home().loadingChatIds.insert(id);
  home().loadingChatIdRN.notify();
}

void markIdle(const std::string& id) {
  home().loadingChatIds.erase(id);
  home().loadingChatIdRN.notify();
}

// The answer in `chatId` failed: the error shows in the chat, and on the desktop for someone
// looking elsewhere.
void failAnswer(const std::exception_ptr& error, const std::string& chatId,
                const std::string& tag) {
  onErr(error, chatId, tag);
  home::noticeAnswerEnd(chatId, tessel::errorMessageOf(error));
}

// Shows `error` in the chat as an error block, in place of an answer that received nothing.
void appendErrorBlock(const std::exception_ptr& error, const std::string& chatId,
                      const std::string& tag) {
  tessel::Loggers::app().warning(tag, error);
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
}

// The chat is free again: the send ended or failed.
void endSend(const std::string& chatId) {
  markIdle(chatId);
  home().sendBtnRN.notify();
  setChatFabAutoHide(true);
}

// The sends under way, by chat, so that stop and deleting the chat can end them.
std::multimap<std::string, GCancellable*>& chatRuns() {
  static std::multimap<std::string, GCancellable*> runs;
  return runs;
}

// One send's cancellation, known to stop while the send runs: it closes the request, kills
// the running tool and closes an open permission question.
class ChatRun {
 public:
  explicit ChatRun(const std::string& chatId) : entry_(chatRuns().emplace(chatId, cancellable_.get())) {}
  ChatRun(const ChatRun&) = delete;
  ChatRun& operator=(const ChatRun&) = delete;
  ~ChatRun() { chatRuns().erase(entry_); }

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
  if (chunk.thinkingSignature) answer.thinkingSignature = *chunk.thinkingSignature;
  if (chunk.content) {
    endThinking(answer);
    answer.content.front().raw += *chunk.content;
  }
  return chunk.usage || chunk.reasoning || chunk.content;
}

// Adds a whole response to `answer`, for a service that answers tool requests unstreamed.
void fill(ChatHistoryItem& answer, const CompletionMessage& whole) {
  if (whole.usage) answer.usage = whole.usage;
  if (whole.reasoning) answer.reasoning = answer.reasoning.value_or("") + *whole.reasoning;
  if (whole.content) answer.content.front().raw += *whole.content;
}

// A new answer at the end of the chat, shown as loading and marked cut off until it ends.
std::string appendAnswer(ChatHistory& chat) {
  ChatHistoryItem answer = ChatHistoryItem::single(ChatRole::assist);
  answer.answerEnd = AnswerEnd::cutOff;
  chat.items.edit().push_back(answer);
  home().chatRN.notify();
  markBusy(answer.id);
  return answer.id;
}

// One round: streams the model's reply to `request` into the answer `answerId` until the
// stream ends. The tool calls the reply makes; none when it answered, was stopped or failed.
Task<std::vector<ToolCall>> streamRound(store::ChatRef chat, std::string chatId,
                                        std::string answerId,
                                        std::shared_ptr<ModelClient> client,
                                        CompletionRequest request) {
  home::storeChat(chatId);
  auto lastStored = std::chrono::steady_clock::now();
  std::vector<ToolCall> calls;
  try {
    if (!client) throw tessel::Error("No model service client");
    ChunkStream stream = co_await client->createStream(request);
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
    calls = stream.toolCalls();
    const ChatHistoryItem* streamed = findItem(*chat, answerId);
    const bool nothingCame = !streamed || isEmptyAnswer(*streamed);
    // Some services leave the calls out of a stream and give them only unstreamed.
    if (request.tools && calls.empty() && (nothingCame || stream.finishReason() == "tool_calls")) {
      const CompletionMessage whole = co_await client->create(request);
      if (ChatHistoryItem* answer = findItem(*chat, answerId); answer && !answer->content.empty())
        fill(*answer, whole);
      calls = whole.toolCalls;
    }
    if (ChatHistoryItem* answer = findItem(*chat, answerId)) {
      answer->answerEnd.reset();
      if (!calls.empty()) answer->toolCalls = calls;
      endThinking(*answer);
      // Its body was drawn with the note that shows if it never ends.
      home().notifyItem(answerId);
      if (calls.empty() && !answer->content.empty())
        home::noticeAnswerEnd(chatId, answer->content.front().raw);
    }
  } catch (const tessel::CancelledError&) {
    keepStopped(*chat, answerId);
    calls.clear();
  } catch (...) {
    markIdle(answerId);
    failAnswer(std::current_exception(), chatId, "Listen text stream");
    calls.clear();
  }
  if (ChatHistoryItem* answer = findItem(*chat, answerId)) endThinking(*answer);
  markIdle(answerId);
  co_return calls;
}

// What the model is told of one call: the tool's result, or why there is none, so that
// every call is answered. A failure is kept to be shown in the chat.
struct ToolAnswer {
  std::vector<ChatContent> pieces;
  std::exception_ptr failure;
};

ChatContent textPiece(std::string_view text) {
  return ChatContent("", std::string(text), ChatContentType::text);
}

Task<ToolAnswer> answerToolCall(ToolCall call, tools::ToolRun run) {
  std::exception_ptr failure;
  try {
    tools::ToolCalls* toolCalls = tools::ToolCalls::registered();
    if (!toolCalls) throw tessel::Error("No tools");
    auto pieces = co_await toolCalls->handle(std::move(call), std::move(run));
    const auto emptyPiece = [](const ChatContent& piece) { return piece.raw.empty(); };
    if (pieces && !pieces->empty() && !std::ranges::any_of(*pieces, emptyPiece)) {
      co_return ToolAnswer{std::move(*pieces)};
    }
    co_return ToolAnswer{{textPiece(tools::emptyToolResult)}};
  } catch (...) {
    failure = std::current_exception();
  }
  co_return ToolAnswer{
      {textPiece(std::string(tools::failedToolCall) + tessel::describe(failure).text)}, failure};
}

// Runs the calls of one round in order, each with the person's permission, and answers every
// one of them in the chat and in `messages`, also when the person stops the round.
Task<void> answerCalls(store::ChatRef chat, std::string chatId, std::vector<ToolCall> calls,
                       List& messages, const ChatRun& run) {
  std::vector<std::exception_ptr> failures;
  for (const ToolCall& call : calls) {
    // The call's answer shows what the tool is doing while it runs, then its result.
    const ChatHistoryItem shown =
        ChatHistoryItem::gen({textPiece("")}, ChatRole::tool, call.id);
    chat->items.edit().push_back(shown);
    markBusy(shown.id);
    home().chatRN.notify();
    home::autoScroll(chatId);
    auto log = [chat, id = shown.id](std::string text) {
      ChatHistoryItem* item = findItem(*chat, id);
      if (!item || item->content.empty()) return;
      item->content.front().raw = std::move(text);
      home().notifyItem(id);
    };
    ToolAnswer answer;
    if (!run.stopped())
      answer = co_await answerToolCall(call, {.log = log, .cancelled = run.cancellable()});
    if (run.stopped()) answer = ToolAnswer{{textPiece(tools::stoppedToolCall)}};
    if (answer.failure) failures.push_back(answer.failure);
    ChatHistoryItem result = shown;
    if (ChatHistoryItem* item = findItem(*chat, shown.id)) {
      item->content = std::move(answer.pieces);
      result = *item;
    }
    home().notifyItem(shown.id);
    markIdle(shown.id);
    messages.push_back(co_await toApi(result));
  }
  messages = withToolPictures(std::move(messages));
  // After every answer, so that no error block stands between a call and its answer.
  for (const std::exception_ptr& failure : failures)
    appendErrorBlock(failure, chatId, "Tool call");
}

// The tools the chat may offer the model now; none when it offers none.
std::optional<List> offeredTools(const ChatHistory& chat) {
  tools::ToolCalls* toolCalls = tools::ToolCalls::registered();
  if (!toolCalls || !res::OpenAICfg::isToolCompatible() ||
      (chat.settings && !chat.settings->useTools)) {
    return std::nullopt;
  }
  List schemas = toolCalls->tools();
  if (schemas.empty()) return std::nullopt;
  return schemas;
}

// Rounds of streamed replies and tool calls, until the model answers without calls, the
// person stops it, a round fails or the round limit is reached.
Task<void> converse(store::ChatRef chat, std::string chatId,
                    std::shared_ptr<ModelClient> client, CompletionRequest request,
                    const ChatRun& run) {
  const int64_t limit = std::max<int64_t>(1, store::Stores::tool().maxToolRounds().fetch());
  request.cancellable = run.cancellable();
  for (int64_t round = 1;; ++round) {
    const std::string answerId = appendAnswer(*chat);
    const std::vector<ToolCall> calls =
        co_await streamRound(chat, chatId, answerId, client, request);
    if (calls.empty()) co_return;
    if (const ChatHistoryItem* answer = findItem(*chat, answerId))
      request.messages.push_back(toRoundMessage(*answer));
    co_await answerCalls(chat, chatId, calls, request.messages, run);
    if (run.stopped()) co_return;
    if (round == limit) {
      chat->items.edit().push_back(
          ChatHistoryItem::single(ChatRole::system, l10n.toolRoundLimitReached(limit)));
      home().chatRN.notify();
      co_return;
    }
  }
}

}  // namespace

bool isEmptyAnswer(const ChatHistoryItem& item) {
  return !item.reasoning && std::ranges::all_of(item.content, [](const ChatContent& piece) {
    return piece.raw.empty();
  });
}

bool validChatCfg() {
  const ChatConfig& profile = res::OpenAICfg::current();
  if ((!profile.url.empty() && profile.url != build_settings::openaiOrigin) ||
      !profile.key.empty()) {
    return true;
  }
  tell(l10n.emptyFields(l10n.secretKey() + " | URL"));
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
  // One send at a time per chat, so every answer follows its own question and tool calls.
  if (home().loadingChatIds.contains(chatId)) co_return;
  const ChatConfig profile = res::OpenAICfg::current();
  const std::shared_ptr<ModelClient> client = res::OpenAICfg::client();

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
  markBusy(chatId);
  home().filePicked.setValue(std::nullopt);
  home().sendBtnRN.notify();
  setChatFabAutoHide(false);
  home::autoScroll(chatId);

  {
    const ChatRun run(chatId);
    co_await converse(chat, chatId, client, {profile.model, std::move(messages), offeredTools(*chat)},
                      run);
  }
  endSend(chatId);
  home::storeChat(chatId);
  // The stored chat goes out with the next backup.
  if (!store::Stores::setting().remoteSyncOn()) co_return;
  co_await tessel::sleepFor(std::chrono::milliseconds(300));
  backup::BakSync::shared().sync();
}

void onStopStreamSub(const std::string& chatId) {
  const auto [first, last] = chatRuns().equal_range(chatId);
  // The send frees the chat itself once what it ran has ended, so that nothing it still
  // writes lands after a message sent since.
  if (first == last) endSend(chatId);
  for (auto each = first; each != last; ++each) g_cancellable_cancel(each->second);
}

void onErr(const std::exception_ptr& error, const std::string& chatId, const std::string& tag) {
  endSend(chatId);
  appendErrorBlock(error, chatId, tag);
  if (!home().allHistories.find(chatId)) return;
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
