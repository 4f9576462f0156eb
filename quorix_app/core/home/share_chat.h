#pragma once

#include <string>

#include "quorix_app/core/home/ui_port.h"
#include "tessel/async/task.h"

// The home screen's share action: the chat on screen as text or as one picture.
namespace quorix::home {

// Asks image or text; text goes to the clipboard as the chat's Markdown, the picture into
// the temporary directory, where it is opened and offered to be saved elsewhere.
tessel::Task<void> onShareChat(UiPort& ui);

// The picture's file name: the chat's name made safe, or the untitled text without one.
std::string sharePictureName(const std::optional<std::string>& chatName, bool jpeg);

}  // namespace quorix::home
