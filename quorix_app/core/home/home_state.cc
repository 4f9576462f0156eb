/*
 * Keeps the one home-screen state and the operations that create, open, store and reload chats.
 * Each operation changes allHistories or curChatId in home(), then notifies the RNode of each view
 * whose content changed. switchChat is where newChat, the neighbour switches, the stored-chat
 * check, restore and merge end up when the open chat changes or disappears. Work that waits is
 * spawned, and the screen is reached only through home().ui, which is null while no home screen
 * exists.
 */
#include "quorix_app/core/home/home_state.h"

#include <algorithm>
#include <chrono>

#include "build_settings.h"
#include "quorix_app/core/home/answer_notice.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/data/model/chat/chat_content_file.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/async/spawn.h"
#include "tessel/async/timer.h"
#include "tessel/log/logger.h"
#include "tessel/node/funcs.h"

namespace quorix::home {
namespace {

using l10n::l10n;
using tessel::Task;

// Lets the layout settle before the jump button and the scroll position follow a switch.
constexpr std::chrono::milliseconds afterSwitchDelay(250);

// Returns the node for id, creating it on the first request; the map owns it until the map is
// cleared.
tessel::RNode& nodeIn(std::unordered_map<std::string, std::unique_ptr<tessel::RNode>>& nodes,
                      const std::string& id) {
  auto& node = nodes[id];
  if (!node) node = std::make_unique<tessel::RNode>();
  return *node;
}

// A chat opened at a message stays there.
Task<void> afterSwitch(bool atMessage) {
  // This runs after the delay, so another chat may be shown by then. Scrolling also needs the
  // setting on and a screen registered.
  co_await tessel::sleepFor(afterSwitchDelay);
  home().chatFabRN.notify();
  if (!atMessage && store::Stores::setting().scrollAfterSwitch().fetch() && home().ui) {
    co_await home().ui->scrollToBottom();
  }
}

// Moves by step positions in allHistories' order. With no open chat, an id not in the list, or a
// target past either end, nothing changes; for example, index 0 with step -1 gives -1.
void switchToNeighbour(int step) {
  HomeState& state = home();
  if (!state.curChatId) return;
  const auto index = state.allHistories.indexOf(*state.curChatId);
  if (!index) return;
  const auto target = static_cast<long>(*index) + step;
  if (target < 0 || target >= static_cast<long>(state.allHistories.size())) return;
  switchChat(state.allHistories.entries()[static_cast<size_t>(target)].first);
}

}  // namespace

HomeState::HomeState()
    : wideResetsPage_(tessel::RNode::listener([this] { curPage.setValue(HomePageEnum::chat); })) {
  isWide.addListener(wideResetsPage_);
}

HomeState& home() {
  static HomeState instance;
  return instance;
}

UiPort& ui() {
  if (!home().ui) throw tessel::Error("The home screen is not shown");
  return *home().ui;
}

void tell(const std::string& message) {
  tessel::Loggers::app().warning(message);
  if (home().ui) home().ui->showSnackBar(message);
}

tessel::RNode& HomeState::chatItemRN(const std::string& itemId) {
  return nodeIn(chatItemRNMap, itemId);
}

tessel::RNode& HomeState::historyRowRN(const std::string& chatId) {
  return nodeIn(historyRNMap, chatId);
}

namespace {
void notifyIn(std::unordered_map<std::string, std::unique_ptr<tessel::RNode>>& nodes,
              const std::string& id) {
  if (const auto found = nodes.find(id); found != nodes.end()) found->second->notify();
}
}  // namespace

void HomeState::notifyItem(const std::string& itemId) { notifyIn(chatItemRNMap, itemId); }

void HomeState::notifyHistoryRow(const std::string& chatId) { notifyIn(historyRNMap, chatId); }

void HomeState::notifyItemsWithFile(const std::string& path) {
  const store::ChatRef chat = curChat();
  if (!chat) return;
  for (const chat::ChatHistoryItem& item : *chat->items) {
    const bool namesFile =
        std::ranges::any_of(item.content, [&path](const chat::ChatContent& piece) {
          // Text pieces hold no file, so only pieces of other types are resolved to an app file
          // and compared with path.
          return piece.type != chat::ChatContentType::text && chat::appFileOf(piece.raw) == path;
        });
    if (namesFile) notifyItem(item.id);
  }
}

void switchChat(std::optional<std::string> id) {
  HomeState& state = home();
  // With no id, the first listed chat is used. With none listed, a new chat is used; newChat has
  // already put it in the list, so the check below passes.
  if (!id)
    id = state.allHistories.empty() ? newChat()->id : state.allHistories.entries().front().first;
  if (!state.allHistories.contains(*id)) {
    tessel::Loggers::app().warning("Switch Chat(" + *id + ") not found");
    return;
  }
  if (state.curChatId && *state.curChatId != *id) {
    // The old chat releases its items only when the switch leaves it for a different chat;
    // switching to the chat already open keeps them.
    if (const store::ChatRef left = state.allHistories.find(*state.curChatId)) left->items.release();
  }
  // This is read before curChatId changes. openAt itself is left for the view that shows the chat.
  const bool atMessage = state.openAt && state.openAt->chatId == *id;
  state.curChatId = *id;
  withdrawAnswerNotice(*id);
  // Message nodes belong to the previous chat's items; chatItemRN recreates them for the new chat
  // as they are shown.
  state.chatItemRNMap.clear();
  state.chatRN.notify();
  state.sendBtnRN.notify();
  state.appbarTitleRN.notify();
  tessel::spawn(afterSwitch(atMessage));
}

store::ChatRef newChat() {
  HomeState& state = home();
  store::SettingStore& settings = store::Stores::setting();
  // Only the very first chat, while the help is not yet shown, is the help example; every other
  // new chat is empty.
  const bool offerHelp = state.allHistories.empty() && !settings.initHelpShown().fetch();
  auto chat = std::make_shared<chat::ChatHistory>(
      offerHelp ? chat::ChatHistory::example(l10n.help(),
                                             l10n.initChatHelp(build_settings::issueUrl,
                                                               build_settings::schemeDocUrl))
                : chat::ChatHistory::empty());
  state.allHistories.putFirst(chat);
  state.historyRN.notify();
  // The help chat is offered once and kept, so it is still in the list after a restart.
  if (offerHelp) {
    tessel::spawn(settings.initHelpShown().put(true));
    storeChat(chat->id);
  }
  return chat;
}

// Step -1 goes to the entry before the open one, toward the list's front, where newChat puts new
// chats.
void switchNextChat() { switchToNeighbour(-1); }

void switchPreviousChat() { switchToNeighbour(1); }

void storeChat(const std::string& id) {
  store::ChatRef chat = home().allHistories.find(id);
  if (!chat) {
    tessel::Loggers::app().warning("Store Chat(" + id + ") not found");
    return;
  }
  tessel::spawn(store::Stores::history().put(std::move(chat)));
}

void autoScroll(const std::string& chatId) {
  if (!store::Stores::setting().scrollBottom().fetch()) return;
  // Calls under the name autoScroll share one throttle. The open chat is checked again inside,
  // since the answer's chat may no longer be shown.
  tessel::Funcs::throttle(
      [chatId] {
        HomeState& state = home();
        if (state.curChatId == chatId && state.ui) tessel::spawn(state.ui->scrollToBottom());
      },
      "autoScroll", 100);
}

void loadAllHistories() { home().allHistories = ChatMap(store::Stores::history().fetchAll()); }

Task<void> checkStoredHistories() {
  std::vector<std::string> unreadable;
  // If the check itself fails, it is only logged and the list is left untouched.
  try {
    unreadable = co_await store::Stores::history().checkStored();
  } catch (const tessel::Error&) {
    tessel::Loggers::app().warning("The stored chats could not be checked",
                                   std::current_exception());
    co_return;
  }
  if (unreadable.empty()) co_return;
  HomeState& state = home();
  for (const std::string& id : unreadable) state.allHistories.erase(id);
  state.historyRN.notify();
  // If the open chat was one of the unreadable ones, the switch falls back to the first remaining
  // chat or a new one.
  if (state.curChatId && !state.allHistories.contains(*state.curChatId)) switchChat();
}

void afterRestore() {
  HomeState& state = home();
  loadAllHistories();
  state.historyRN.notify();
  state.chatRN.notify();
  state.appbarTitleRN.notify();
  switchChat();
  res::OpenAICfg::setToId();
}

void afterMerge() {
  HomeState& state = home();
  const store::HistoryStore& history = store::Stores::history();
  ChatMap merged(history.fetchAll());
  const store::Tombstones deleted = history.tombstones();
  // A new chat is stored with its first message; until then only the window holds it.
  for (const auto& [id, chat] : state.allHistories.entries()) {
    // A chat created but not yet stored is in neither the box nor the tombstones, so it is kept. A
    // chat deleted by the merge is in the tombstones and is dropped.
    if (!history.box().containsKey(id) && !deleted.contains(id)) merged.putFirst(chat);
  }
  state.allHistories = std::move(merged);
  state.historyRN.notify();
  if (state.curChatId && state.allHistories.contains(*state.curChatId)) {
    state.chatRN.notify();
    state.appbarTitleRN.notify();
  } else {
    switchChat();
  }
}

Task<void> onSwitchModel() {
  const chat::ChatConfig profile = res::OpenAICfg::current();
  if (profile.key.empty()) {
    co_await ui().alert(l10n.attention(), l10n.needOpenAIKey());
    co_return;
  }
  const std::vector<std::string> models = res::OpenAICfg::models().value();
  std::optional<size_t> selected;
  // The preselected option is the last index whose name equals the profile's model, or none when
  // the model is not listed.
  for (size_t i = 0; i < models.size(); ++i) {
    if (models[i] == profile.model) selected = i;
  }
  const auto chosen = co_await ui().pickOne(l10n.model(), models, selected);
  if (!chosen) co_return;
  // In an image chat the choice sets the image model, otherwise the text model; the rest of the
  // profile is copied unchanged.
  const bool image = home().chatType.value() == chat::ChatType::img;
  res::OpenAICfg::setTo(image ? profile.copyWith({.imgModel = models[*chosen]})
                              : profile.copyWith({.model = models[*chosen]}));
}

}  // namespace quorix::home
