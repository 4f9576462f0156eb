/*
 * Edits one chat's ChatSettings through a VNode seeded from the chat in home().allHistories, or
 * from defaults. Each toggle first sets the node. If the chat is still listed, it then replaces
 * the chat in allHistories with a copy holding the new settings and starts a store put without
 * waiting for it.
 */
#include "quorix_app/core/home/chat_settings_editor.h"

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "tessel/async/spawn.h"

namespace quorix::home {
namespace {

chat::ChatSettings settingsOf(const std::string& chatId) {
  const store::ChatRef chat = home().allHistories.find(chatId);
  // A missing chat, or a chat without settings, gives default settings.
  return chat && chat->settings ? *chat->settings : chat::ChatSettings{};
}

}  // namespace

ChatSettingsEditor::ChatSettingsEditor(std::string chatId)
    : chatId_(std::move(chatId)), settings_(settingsOf(chatId_)) {
  storeChat(chatId_);
}

void ChatSettingsEditor::toggle(Switch which) {
  const chat::ChatSettings& now = settings_.value();
  switch (which) {
    case Switch::headTailMode:
      // Turning head-tail mode on clears ignoreContextConstraint, and turning it off leaves it as
      // is; for example, head off with ignore on becomes head on with ignore off.
      settings_.setValue(now.copyWith(!now.headTailMode,
                                      now.headTailMode ? now.ignoreContextConstraint : false,
                                      std::nullopt));
      break;
    case Switch::ignoreContextConstraint:
      settings_.setValue(now.copyWith(now.ignoreContextConstraint ? now.headTailMode : false,
                                      !now.ignoreContextConstraint, std::nullopt));
      break;
    case Switch::useTools:
      settings_.setValue(now.copyWith(std::nullopt, std::nullopt, !now.useTools));
      break;
  }
  const store::ChatRef chat = home().allHistories.find(chatId_);
  // The node keeps the change even when the chat is no longer listed.
  if (!chat) return;
  auto changed = std::make_shared<chat::ChatHistory>(chat->copyWith(std::nullopt, settings_.value()));
  home().allHistories.replace(changed);
  tessel::spawn(store::Stores::history().put(std::move(changed)));
}

}  // namespace quorix::home
