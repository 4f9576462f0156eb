/*
 * Carries out the edit, delete and copy buttons on a message of the chat on screen. Each action
 * keeps the chat it started with and waits for the person's answer. It then finds the message
 * again by id, since the list may have changed meanwhile, writes the change, stores the chat and
 * notifies the views.
 */
#include "quorix_app/core/home/message_actions.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "quorix_app/core/chat/chat_markdown.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/platform/pfs.h"

namespace quorix::home {
namespace {

using l10n::l10n;
using tessel::Task;

// Returns the index of the first item whose id matches, or none when no item does.
std::optional<size_t> positionOf(const chat::ChatItems& items, const std::string& id) {
  const auto found = std::ranges::find(items, id, &chat::ChatHistoryItem::id);
  if (found == items.end()) return std::nullopt;
  return static_cast<size_t>(found - items.begin());
}

}  // namespace

// The chat is remembered before the question: the answer applies to the chat the message
// was in, whatever is on screen by then.
Task<void> onTapEditMsg(chat::ChatHistoryItem item) {
  const store::ChatRef chat = home().curChat();
  if (!chat) co_return;
  const auto text =
      co_await ui().askLongText(tessel::l10n::LibL10n::current().edit(), chat::toMarkdown(item));
  if (!text) co_return;
  // If the message was deleted while the dialog was open, the edit ends with nothing written.
  const auto found = positionOf(*chat->items, item.id);
  if (!found) co_return;
  chat->items.edit()[*found].content = {chat::ChatContent("", *text, chat::ChatContentType::text)};
  storeChat(chat->id);
  home().chatRN.notify();
}

Task<void> onTapDelChatItem(chat::ChatHistoryItem item) {
  const store::ChatRef chat = home().curChat();
  if (!chat) co_return;
  const auto shown = positionOf(*chat->items, item.id);
  if (!shown) co_return;
  // The position is 1-based: the third message reads "#3" after the role sign.
  const std::string name = chat::localized(item.role, store::Stores::setting().avatar().fetch()) +
                           "#" + std::to_string(*shown + 1);
  if (!co_await ui().confirm(l10n.attention(), l10n.delFmt(name, l10n.chat()), true)) co_return;
  // The message is looked up again after the question, because the index shown may have moved.
  const auto found = positionOf(*chat->items, item.id);
  if (!found) co_return;
  chat::ChatItems& items = chat->items.edit();
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(*found));
  storeChat(chat->id);
  home().notifyHistoryRow(chat->id);
  home().chatRN.notify();
}

Task<void> onTapCopyMsg(chat::ChatHistoryItem item) {
  co_await tessel::platform::Pfs::copy(tessel::store::Value(chat::toMarkdown(item)));
}

}  // namespace quorix::home
