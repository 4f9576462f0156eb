#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "quorix_app/core/home/chat_map.h"
#include "quorix_app/core/home/file_picked.h"
#include "quorix_app/core/home/ui_port.h"
#include "quorix_app/data/model/chat/chat_enums.h"
#include "tessel/async/task.h"
#include "tessel/node/r_node.h"
#include "tessel/node/v_node.h"

namespace quorix::home {

enum class HomePageEnum { history, chat };

// Where a chat about to be opened shows first: a message, with a text in it marked.
struct OpenAt {
  std::string chatId;
  std::string itemId;
  std::string mark;
};

// What the home views and the chat engine share; lives for the whole process.
struct HomeState {
  HomeState();
  HomeState(const HomeState&) = delete;
  HomeState& operator=(const HomeState&) = delete;

  ChatMap allHistories;
  std::optional<std::string> curChatId;

  tessel::RNode chatRN, historyRN, appbarTitleRN, sendBtnRN, loadingChatIdRN, chatFabRN, timeRN,
      homeBottomRN;
  std::unordered_map<std::string, std::unique_ptr<tessel::RNode>> chatItemRNMap, historyRNMap;
  std::set<std::string> loadingChatIds;

  tessel::VNode<HomePageEnum> curPage{HomePageEnum::chat};
  tessel::VNode<bool> isWide{false};
  tessel::VNode<chat::ChatType> chatType{chat::ChatType::text};
  tessel::VNode<std::optional<FilePicked>> filePicked{std::nullopt};
  tessel::VNode<bool> locateHistoryBtn{false};
  int64_t delRememberedAt = 0;
  // Set just before switching to a chat that opens at a message; taken when it is shown.
  std::optional<OpenAt> openAt;

  // The home screen while it exists; core asks it for dialogs, input and scrolling.
  UiPort* ui = nullptr;

  store::ChatRef curChat() const { return curChatId ? allHistories.find(*curChatId) : nullptr; }
  // Only the chat is on screen: the window is narrow and the list is a page away.
  bool showsChatAlone() const { return !isWide.value() && curPage.value() == HomePageEnum::chat; }
  // The node of one shown message or history row, created on first use.
  tessel::RNode& chatItemRN(const std::string& itemId);
  tessel::RNode& historyRowRN(const std::string& chatId);
  // Notifies the node of a message if it is shown.
  void notifyItem(const std::string& itemId);
  // Notifies the history row of a chat if it is shown.
  void notifyHistoryRow(const std::string& chatId);
  // Notifies the shown messages that name the app's file at `path`, which was deleted.
  void notifyItemsWithFile(const std::string& path);

 private:
  // Any write of isWide shows the chat in the narrow layout.
  tessel::RNode::Listener wideResetsPage_;
};

HomeState& home();
// The screen; fails when no home screen is registered.
UiPort& ui();
// Logs `message` as a warning and shows it in a snack bar when the screen is up.
void tell(const std::string& message);

void switchChat(std::optional<std::string> id = std::nullopt);
// Registers a new chat first in the list, without switching to it.
store::ChatRef newChat();
void switchNextChat();
void switchPreviousChat();
void storeChat(const std::string& id);
// While an answer streams into `chatId`: follow it, at most every 100 ms.
void autoScroll(const std::string& chatId);
// Takes every stored chat, in the store's order, as the chats of the home screen.
void loadAllHistories();
// Once the list shows: reads every stored chat on a worker, and takes chats whose rows do
// not read out of the list (the log names them; their rows stay).
tessel::Task<void> checkStoredHistories();
// Reloads everything after the stored data was replaced.
void afterRestore();
// Shows the chats as a merge left them, keeping the open chat and chats not yet stored.
void afterMerge();
// The title bar's model switch.
tessel::Task<void> onSwitchModel();

}  // namespace quorix::home
