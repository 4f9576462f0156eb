#pragma once

#include <string>

#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/node/v_node.h"

namespace quorix::home {

// The switches of one chat's own settings. Every change is stored at once and replaces
// the chat in the home state.
class ChatSettingsEditor {
 public:
  enum class Switch { headTailMode, useTools, ignoreContextConstraint };

  // Stores the chat once, as opening its settings does.
  explicit ChatSettingsEditor(std::string chatId);

  tessel::VNode<chat::ChatSettings>& settings() { return settings_; }
  // Inverts one switch; head-tail mode and ignoring the context limit exclude each other.
  void toggle(Switch which);

 private:
  std::string chatId_;
  tessel::VNode<chat::ChatSettings> settings_;
};

}  // namespace quorix::home
