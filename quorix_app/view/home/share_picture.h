#pragma once

#include <functional>
#include <string>

#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/async/task.h"

#include "quorix_app/view/transcript/share_renderer.h"

namespace quorix::view {

// The chat laid out for its picture, with its images at the addresses `images` gives out.
SharePage sharePageOf(const chat::ChatHistory& chat, transcript_schemes::ImageSources& images);

// The whole chat as one picture, PNG: its name over every message as the chat view draws
// it, and where it came from below, light or black as the theme is. Images on other hosts
// are drawn only when `shownInChat` says the chat view already showed them.
tessel::Task<std::string> drawSharePicture(chat::ChatHistory chat,
                                           std::function<bool(const std::string&)> shownInChat);

}  // namespace quorix::view
