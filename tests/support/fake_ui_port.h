/*
 * Stands in for the home screen's UI port in engine tests. Each prompt is logged to `dialogs`,
 * mostly as "title|body", and answered from the next* fields, which keep their value across calls
 * until a test changes them. Snack bars go to `snackBars`, navigation to `opened`, and counters
 * track unfocusing and scrolling. Tool permission answers are the one queue, consumed front first.
 */
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quorix_app/core/home/ui_port.h"

namespace quorix::testing {

// A home screen that records what the engine asks and answers from a script.
class FakeUiPort : public home::UiPort {
 public:
  void showSnackBar(std::string text) override { snackBars.push_back(std::move(text)); }
  void showSnackBarWithAction(std::string text, std::string actionLabel,
                              std::function<void()> onAction) override {
    // An action is recorded inline, so "Saved" with "Undo" becomes "Saved [Undo]"; only the latest
    // callback is kept.
    snackBars.push_back(text + " [" + actionLabel + "]");
    lastAction = std::move(onAction);
  }
  // The flag argument is ignored; the answer is nextConfirm, true unless a test sets it.
  tessel::Task<bool> confirm(std::string title, std::string body, bool) override {
    dialogs.push_back(title + "|" + body);
    co_return nextConfirm;
  }
  tessel::Task<void> alert(std::string title, std::string body) override {
    dialogs.push_back(title + "|" + body);
    co_return;
  }
  tessel::Task<std::optional<size_t>> ask(std::string title, std::string body,
                                          std::vector<std::string> actions) override {
    dialogs.push_back(title + "|" + body);
    offered = std::move(actions);
    co_return nextAnswer;
  }
  tessel::Task<std::optional<size_t>> pickOne(std::string title, std::vector<std::string> options,
                                              std::optional<size_t> selected) override {
    dialogs.push_back(title);
    offered = std::move(options);
    preselected = selected;
    co_return nextPick;
  }
  // Answers from `toolAnswers`, then Allow once; records every question.
  tessel::Task<tools::Permission> askToolPermission(tools::PermissionRequest request,
                                                    GCancellable*) override {
    dialogs.push_back(request.displayName + "|" + request.summary);
    permissionRequests.push_back(std::move(request));
    if (toolAnswers.empty()) co_return tools::Permission::allowOnce;
    const tools::Permission answer = toolAnswers.front();
    toolAnswers.pop_front();
    co_return answer;
  }
  tessel::Task<std::optional<std::string>> askText(std::string title,
                                                   std::string initial) override {
    dialogs.push_back(title + "|" + initial);
    co_return nextText;
  }
  tessel::Task<std::optional<std::string>> askLongText(std::string title,
                                                       std::string initial) override {
    // Long text is answered exactly like short text, from nextText, and logged in the same form.
    return askText(std::move(title), std::move(initial));
  }
  void showUpdateSnackBar(std::string text, std::string actionLabel,
                          std::function<void()> onAction) override {
    // Update snack bars share the ordinary recording, so tests find them in `snackBars` and their
    // action in `lastAction`.
    showSnackBarWithAction(std::move(text), std::move(actionLabel), std::move(onAction));
  }
  void showUpdateDialog(std::string title, std::string markdown, std::string actionLabel,
                        bool forced, std::function<void()> onAction) override {
    // A forced update is marked by " (forced)" after the markdown, and its single action label
    // replaces `offered`.
    dialogs.push_back(title + "|" + markdown + (forced ? " (forced)" : ""));
    offered = {std::move(actionLabel)};
    lastAction = std::move(onAction);
  }
  void openSearch(std::optional<std::string> keyword) override {
    opened.push_back("search " + keyword.value_or("(none)"));
  }
  void gotoHistory(std::string chatId) override { opened.push_back("goto " + chatId); }
  tessel::Task<void> shareCurrentChat() override {
    opened.push_back("share");
    co_return;
  }
  tessel::Task<std::string> renderSharePicture(chat::ChatHistory chat) override {
    // A chat without a name is recorded as "(none)"; every drawing returns the same `picture`.
    rendered.push_back(chat.name.value_or("(none)"));
    co_return picture;
  }
  tessel::Task<std::optional<std::string>> underLoading(
      tessel::Task<std::string> operation) override {
    // A failing operation is not rethrown: its message is appended to `dialogs` and the result is
    // nullopt. Only errors derived from std::exception are caught.
    try {
      co_return co_await std::move(operation);
    } catch (const std::exception& error) {
      dialogs.push_back(error.what());
      co_return std::nullopt;
    }
  }
  void openRoute(std::string route) override { opened.push_back(std::move(route)); }
  std::string inputText() override { return input; }
  void clearInput() override { input.clear(); }
  void unfocusInput() override { ++unfocused; }
  tessel::Task<void> scrollToBottom() override {
    ++scrolls;
    co_return;
  }
  void setChatFabAutoHide(bool enabled) override { fabAutoHide = enabled; }

  // `offered` holds the choices of the last ask, pickOne or update dialog, replaced each time.
  std::vector<std::string> snackBars, dialogs, offered;
  // Searches, shares and routes opened, in order.
  std::vector<std::string> opened;
  // The action of the last snack bar or update dialog shown.
  std::function<void()> lastAction;
  // The names of the chats drawn as share pictures, and the bytes each drawing gives.
  std::vector<std::string> rendered;
  std::string picture;
  // The selection passed to the last pickOne, so a test can check what was preselected.
  std::optional<size_t> preselected;
  bool nextConfirm = true;
  std::optional<size_t> nextPick;
  std::optional<size_t> nextAnswer;
  std::optional<std::string> nextText;
  std::deque<tools::Permission> toolAnswers;
  std::vector<tools::PermissionRequest> permissionRequests;
  std::string input;
  int unfocused = 0;
  int scrolls = 0;
  bool fabAutoHide = true;
};

}  // namespace quorix::testing
