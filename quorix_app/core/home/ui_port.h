#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quorix_app/core/tools/tool_permission.h"
#include "quorix_app/data/model/chat/chat_history.h"
#include "tessel/app_link/deep_links.h"
#include "tessel/async/task.h"
#include "tessel/update/app_update.h"

namespace quorix::home {

// What the chat engine asks of the home screen. The GTK home page implements it; tests
// script it.
class UiPort : public tessel::update::UpdatePrompt, public tessel::app_link::LinkContext {
 public:
  virtual ~UiPort() = default;

  virtual void showSnackBar(std::string text) = 0;
  virtual void showSnackBarWithAction(std::string text, std::string actionLabel,
                                      std::function<void()> onAction) = 0;
  // A dialog with one OK button; completes with whether OK was chosen.
  virtual tessel::Task<bool> confirm(std::string title, std::string body, bool destructive) = 0;
  // A dialog with a message and one OK button. The body may hold Markdown.
  virtual tessel::Task<void> alert(std::string title, std::string body) = 0;
  // A dialog with a message and buttons labelled `actions`, the last one the main one;
  // the index of the chosen button, or none when dismissed.
  virtual tessel::Task<std::optional<size_t>> ask(std::string title, std::string body,
                                                  std::vector<std::string> actions) = 0;
  // A single-choice dialog; the chosen index, or none when dismissed.
  virtual tessel::Task<std::optional<size_t>> pickOne(std::string title,
                                                      std::vector<std::string> options,
                                                      std::optional<size_t> selected) = 0;
  // The question before a tool runs: what the call will do in full, and Deny, Allow once and
  // Always allow. Dismissing it, or `cancelled` firing while it is open, is a denial.
  virtual tessel::Task<tools::Permission> askToolPermission(tools::PermissionRequest request,
                                                            GCancellable* cancelled) = 0;
  // A dialog with one text field; the entered text, or none when dismissed.
  virtual tessel::Task<std::optional<std::string>> askText(std::string title,
                                                           std::string initial) = 0;
  // The same with a field of one to seven lines, focused at once.
  virtual tessel::Task<std::optional<std::string>> askLongText(std::string title,
                                                               std::string initial) = 0;

  // Opens the chat search with `keyword` as its text.
  virtual void openSearch(std::optional<std::string> keyword) = 0;
  // Scrolls the history list to the chat's row, when the list is on screen.
  virtual void gotoHistory(std::string chatId) = 0;
  // Shares the current chat.
  virtual tessel::Task<void> shareCurrentChat() = 0;
  // The chat as the share picture shows it, as PNG bytes.
  virtual tessel::Task<std::string> renderSharePicture(chat::ChatHistory chat) = 0;
  // Runs `operation` under the loading dialog; none when it failed or ran out of time, which
  // the screen has shown by then.
  virtual tessel::Task<std::optional<std::string>> underLoading(
      tessel::Task<std::string> operation) = 0;
  // Opens the screen of the app route `route`, such as "/settings".
  virtual void openRoute(std::string route) = 0;

  // The input bar's text.
  virtual std::string inputText() = 0;
  virtual void clearInput() = 0;
  virtual void unfocusInput() = 0;

  // Scrolls the message list to its end, when it is on screen.
  virtual tessel::Task<void> scrollToBottom() = 0;
  // Whether the jump button follows scrolling; off while an answer streams.
  virtual void setChatFabAutoHide(bool enabled) = 0;
};

}  // namespace quorix::home
