/*
 * Declares the GTK implementation of the home state's UI port. It keeps references to a window and
 * a snack bar host, which must outlive it, along with a route opener, the last search keyword and
 * the tool servers' form prompts. Copying is deleted because the constructor registers this exact
 * object as home().ui and the destructor unregisters it by address.
 */
#pragma once

#include <gtkmm/window.h>

#include <functional>

#include "quorix_app/core/home/ui_port.h"
#include "quorix_app/view/home/elicitation_dialog.h"
#include "tessel/view/snack_bar.h"

namespace quorix::view {

// The home screen's answers to the chat engine: dialogs modal to `window` and messages in
// `snackBars`. It serves as the home state's port while it lives.
class HomeUiPort : public home::UiPort {
 public:
  using RouteOpener = std::function<void(const std::string& route)>;
  // The route of the chat search.
  static constexpr const char* searchRoute = "/search";

  // `window` and `snackBars` are kept by reference. The port registers itself with the home state
  // here.
  HomeUiPort(Gtk::Window& window, tessel::view::SnackBarHost& snackBars, RouteOpener openRoute);
  HomeUiPort(const HomeUiPort&) = delete;
  HomeUiPort& operator=(const HomeUiPort&) = delete;
  // Unregisters the port only if it is still the registered one.
  ~HomeUiPort() override;

  void showSnackBar(std::string text) override;
  void showSnackBarWithAction(std::string text, std::string actionLabel,
                              std::function<void()> onAction) override;
  // Resolves to true only when OK is chosen.
  tessel::Task<bool> confirm(std::string title, std::string body, bool destructive) override;
  tessel::Task<void> alert(std::string title, std::string body) override;
  // Resolves to the index of the chosen action, where the last action is drawn as the main one, or
  // to nullopt on dismissal.
  tessel::Task<std::optional<size_t>> ask(std::string title, std::string body,
                                          std::vector<std::string> actions) override;
  tessel::Task<std::optional<size_t>> pickOne(std::string title, std::vector<std::string> options,
                                              std::optional<size_t> selected) override;
  tessel::Task<tools::Permission> askToolPermission(tools::PermissionRequest request,
                                                    GCancellable* cancelled) override;
  // Resolves to the edited text on OK, or to nullopt on Cancel or dismissal.
  tessel::Task<std::optional<std::string>> askText(std::string title, std::string initial) override;
  tessel::Task<std::optional<std::string>> askLongText(std::string title,
                                                       std::string initial) override;

  void showUpdateSnackBar(std::string text, std::string actionLabel,
                          std::function<void()> onAction) override;
  // With `forced` set, the dialog cannot be dismissed and reopens after each action.
  void showUpdateDialog(std::string title, std::string markdown, std::string actionLabel,
                        bool forced, std::function<void()> onAction) override;

  void openRoute(std::string route) override;
  // Opens the search route with `keyword`, which its page takes from searchKeyword().
  void openSearch(std::optional<std::string> keyword) override;
  void gotoHistory(std::string chatId) override;
  // The keyword from the last openSearch call, empty when that call had none.
  const std::string& searchKeyword() const { return searchKeyword_; }

  tessel::Task<void> shareCurrentChat() override;
  tessel::Task<std::string> renderSharePicture(chat::ChatHistory chat) override;
  tessel::Task<std::optional<std::string>> underLoading(
      tessel::Task<std::string> operation) override;
  std::string inputText() override;
  void clearInput() override;
  void unfocusInput() override;
  tessel::Task<void> scrollToBottom() override;
  void setChatFabAutoHide(bool enabled) override;

 private:
  // The parent of every dialog the port opens, and the window whose focus unfocusInput clears.
  Gtk::Window& window_;
  tessel::view::SnackBarHost& snackBars_;
  // Called by openRoute with its route, and by openSearch with searchRoute.
  RouteOpener openRoute_;
  std::string searchKeyword_;
  // The tool servers' forms open over the home window too.
  ElicitationPrompts elicitationPrompts_;
};

}  // namespace quorix::view
