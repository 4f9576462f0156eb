/*
 * Handles renaming and deleting a chat from the history list. Each action looks the chat up in
 * home().allHistories and reports a missing id through tell. A rename starts the store write, then
 * updates the list and its notifiers. A delete may ask first, and choosing "remember" stops the
 * asking for rememberMs. onDeleteChat stops the chat's stream, removes it from the store and the
 * list, and then deletes its files in the background.
 */
#include "quorix_app/core/home/history_actions.h"

#include <memory>

#include "quorix_app/core/chat/send.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/model/chat/chat_content_file.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/async/spawn.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/log/logger.h"
#include "tessel/utils/iso_time.h"

namespace quorix::home {
namespace {

using l10n::l10n;
using tessel::Task;

// How long "remember" keeps deletions from asking.
constexpr int64_t rememberMs = 30000;

Task<void> deleteFiles(store::ChatRef chat) {
  const auto items = chat->items.pin();
  for (const auto& item : *items) {
    for (const auto& piece : item.content) {
      // A failure on one piece is logged, and the remaining files are still deleted.
      try {
        co_await chat::deleteFile(piece);
      } catch (const tessel::Error&) {
        tessel::Loggers::app().warning("Delete file failed", std::current_exception());
      }
    }
  }
}

}  // namespace

Task<void> onTapRenameChat(std::string chatId) {
  const store::ChatRef chat = home().allHistories.find(chatId);
  if (!chat) {
    tell("Rename Chat(" + chatId + ") not found");
    co_return;
  }
  const auto name = co_await ui().askText(l10n.rename(), chat->name.value_or(""));
  // A cancelled dialog or an empty name leaves the chat as it was.
  if (!name || name->empty()) co_return;
  auto renamed = std::make_shared<chat::ChatHistory>(chat->copyWith(*name, std::nullopt));
  // The save runs unawaited; the list shows the new name at once.
  tessel::spawn(store::save(renamed));
  home().allHistories.replace(std::move(renamed));
  home().notifyHistoryRow(chatId);
  home().appbarTitleRN.notify();
}

Task<void> onTapDeleteChat(std::string chatId) {
  const store::ChatRef chat = home().allHistories.find(chatId);
  if (!chat) {
    tell("Delete Chat(" + chatId + ") not found");
    co_return;
  }
  // The dialog appears only for a chat with messages, when the confirm setting is on, and when 30
  // s have passed since "remember". Remembered at t, a delete at t+29999 does not ask.
  const bool ask = !chat->items.empty() &&
                   tessel::nowMillis() - home().delRememberedAt >= rememberMs &&
                   store::Stores::setting().confrimDel().fetch();
  if (!ask) {
    onDeleteChat(chatId);
    co_return;
  }
  const auto answer =
      co_await ui().ask(l10n.attention(), l10n.delFmt(chat->name.value_or("Untitled"), l10n.chat()),
                        {l10n.remember30s(), tessel::l10n::LibL10n::current().ok()});
  // No answer means the dialog was dismissed. Index 0 is the remember button, and either button
  // deletes.
  if (!answer) co_return;
  if (*answer == 0) home().delRememberedAt = tessel::nowMillis();
  onDeleteChat(chatId);
}

void onDeleteChat(const std::string& chatId) {
  // Nothing of a deleted chat goes on running or reaches the model.
  chat::onStopStreamSub(chatId);
  tessel::spawn(store::Stores::history().remove(chatId));
  // The switch happens while the chat is still in allHistories.
  if (home().curChatId == chatId) switchPreviousChat();
  // The ref is taken before the erase, so its files can still be deleted afterwards.
  const store::ChatRef removed = home().allHistories.find(chatId);
  home().allHistories.erase(chatId);
  home().historyRN.notify();
  if (removed) tessel::spawn(deleteFiles(removed));
}

}  // namespace quorix::home
