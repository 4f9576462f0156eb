/*
 * Implements the home state's UI port for a GTK window. Dialogs are round dialogs parented on the
 * window, messages go to the snack bar host, and routes go through the opener passed in. The
 * constructor registers the object as home().ui and the destructor unregisters it, so the engine
 * reaches the screen only while the port exists. Calls that touch the chat or the input look up
 * the page on screen each time through HomePage::shown() or HistoryPage::onScreen(), and do
 * nothing or return empty when no such page is there. Update dialogs run detached through
 * tessel::spawn, while the other dialogs are coroutines the caller awaits.
 */
#include "quorix_app/view/home/home_ui_port.h"

#include <gtkmm/entry.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/home/share_chat.h"
#include "quorix_app/view/home/history_page.h"
#include "quorix_app/view/home/home_page.h"
#include "quorix_app/view/home/share_picture.h"
#include "quorix_app/view/home/tool_permission_dialog.h"
#include "tessel/async/spawn.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/view/loading_dialog.h"
#include "tessel/view/round_dialog.h"

namespace quorix::view {
namespace {

using tessel::view::ActionStyle;
using tessel::view::RoundDialog;

// Fetched on each use rather than kept, so the strings come from whichever localizations are
// current at that moment.
const tessel::l10n::LibLocalizations& lib() { return tessel::l10n::LibL10n::current(); }

// The forced form stays open after its action, so the user cannot go on with an old build.
tessel::Task<void> runUpdateDialog(Gtk::Window* parent, std::string title, std::string markdown,
                                   std::string actionLabel, bool forced,
                                   std::function<void()> onAction) {
  RoundDialog dialog(parent, title);
  dialog.setChild(tessel::view::scrollingMarkdown(markdown));
  dialog.addAction({actionLabel, ActionStyle::suggested});
  // A forced dialog cannot be dismissed by tapping outside it.
  dialog.setBarrierDismiss(!forced);
  // Each pass waits for a choice, and a falsy result such as a dismissal ends the loop. For a
  // forced dialog the action runs and the dialog is shown again, so the user cannot leave it.
  while (co_await dialog.run()) {
    onAction();
    if (!forced) break;
  }
}

}  // namespace

HomeUiPort::HomeUiPort(Gtk::Window& window, tessel::view::SnackBarHost& snackBars,
                       RouteOpener openRoute)
    : window_(window),
      snackBars_(snackBars),
      openRoute_(std::move(openRoute)),
      elicitationPrompts_(tool_servers::ServerHub::shared(), window) {
  // Registers as the home state's port, replacing any port registered before.
  home::home().ui = this;
}

HomeUiPort::~HomeUiPort() {
  // Clears the slot only if it still holds this port, so a port built later and already registered
  // is not unset when an older one goes away.
  if (home::home().ui == this) home::home().ui = nullptr;
}

void HomeUiPort::showSnackBar(std::string text) { snackBars_.showSnackBar(text); }

void HomeUiPort::showSnackBarWithAction(std::string text, std::string actionLabel,
                                        std::function<void()> onAction) {
  snackBars_.showSnackBarWithAction(actionLabel, text, std::move(onAction));
}

// OK is the only action offered, so any chosen index means yes. Dismissing the dialog gives no
// value, which becomes false.
tessel::Task<bool> HomeUiPort::confirm(std::string title, std::string body, bool destructive) {
  const auto chosen = co_await tessel::view::showRoundDialog(
      &window_, title, body,
      {{lib().ok(), destructive ? ActionStyle::destructive : ActionStyle::suggested}});
  co_return chosen.has_value();
}

tessel::Task<void> HomeUiPort::alert(std::string title, std::string body) {
  RoundDialog dialog(&window_, title);
  dialog.setChild(tessel::view::scrollingMarkdown(body));
  dialog.addAction({lib().ok(), ActionStyle::suggested});
  co_await dialog.run();
}

tessel::Task<std::optional<size_t>> HomeUiPort::ask(std::string title, std::string body,
                                                    std::vector<std::string> actions) {
  std::vector<tessel::view::DialogAction> buttons;
  for (size_t i = 0; i < actions.size(); ++i) {
    // Only the last action gets the suggested style. For example, with {"Keep", "Discard"} only
    // "Discard" is drawn as the main choice. The result is the index into `actions`, or nullopt on
    // dismissal.
    const bool main = i + 1 == actions.size();
    buttons.push_back({actions[i], main ? ActionStyle::suggested : ActionStyle::normal});
  }
  const auto chosen =
      co_await tessel::view::showRoundDialog(&window_, title, body, std::move(buttons));
  if (!chosen) co_return std::nullopt;
  co_return static_cast<size_t>(*chosen);
}

tessel::Task<std::optional<size_t>> HomeUiPort::pickOne(std::string title,
                                                        std::vector<std::string> options,
                                                        std::optional<size_t> selected) {
  co_return co_await tessel::view::showPickSingleDialog(&window_, title, std::move(options),
                                                        selected);
}

tessel::Task<tools::Permission> HomeUiPort::askToolPermission(tools::PermissionRequest request,
                                                              GCancellable* cancelled) {
  // Not a coroutine: it returns the tool permission view's task directly, parented on the window,
  // and passes `cancelled` through unchanged.
  return view::askToolPermission(&window_, std::move(request), cancelled);
}

tessel::Task<std::optional<std::string>> HomeUiPort::askText(std::string title,
                                                             std::string initial) {
  RoundDialog dialog(&window_, title);
  auto* field = Gtk::make_managed<Gtk::Entry>();
  field->set_text(initial);
  // Enter in the field activates the dialog's default widget.
  field->set_activates_default(true);
  field->set_width_chars(32);
  // The title doubles as the field's accessible name, since the field has no label of its own.
  field->get_accessible()->set_name(title);
  dialog.setChild(*field);
  dialog.addAction({lib().cancel()});
  // The run result is compared with OK's index, so Cancel and dismissal both give nullopt.
  const int ok = dialog.addAction({lib().ok(), ActionStyle::suggested});
  // Read before the dialog, and the field with it, goes away.
  if (co_await dialog.run() != ok) co_return std::nullopt;
  co_return field->get_text();
}

tessel::Task<std::optional<std::string>> HomeUiPort::askLongText(std::string title,
                                                                 std::string initial) {
  constexpr int maxLines = 7;
  RoundDialog dialog(&window_, title);
  auto* field = Gtk::make_managed<Gtk::TextView>();
  field->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  field->get_buffer()->set_text(initial);
  int lineWidth = 0;
  int lineHeight = 0;
  // Measures one line of the field's font with a sample that has both an ascender and a descender.
  // For example, a 17 px line bounds the scroller at 17 * 7 = 119 px before it starts to scroll.
  field->create_pango_layout("Xg")->get_pixel_size(lineWidth, lineHeight);
  Gtk::ScrolledWindow& scroller = tessel::view::boundedScroller(*field, lineHeight * maxLines);
  scroller.set_shadow_type(Gtk::SHADOW_IN);
  // The width is fixed at 360 px and the height is left free, so wrapped text grows downward up to
  // the bound.
  scroller.set_size_request(360, -1);
  dialog.setChild(scroller);
  // Focus is requested before the dialog runs, so typing can start at once.
  field->grab_focus();
  dialog.addAction({lib().cancel()});
  const int ok = dialog.addAction({lib().ok(), ActionStyle::suggested});
  if (co_await dialog.run() != ok) co_return std::nullopt;
  co_return field->get_buffer()->get_text();
}

void HomeUiPort::showUpdateSnackBar(std::string text, std::string actionLabel,
                                    std::function<void()> onAction) {
  showSnackBarWithAction(std::move(text), std::move(actionLabel), std::move(onAction));
}

void HomeUiPort::showUpdateDialog(std::string title, std::string markdown, std::string actionLabel,
                                  bool forced, std::function<void()> onAction) {
  // Spawned rather than awaited, so the call returns at once. The coroutine owns the moved strings
  // and the callback.
  tessel::spawn(runUpdateDialog(&window_, std::move(title), std::move(markdown),
                                std::move(actionLabel), forced, std::move(onAction)));
}

void HomeUiPort::openRoute(std::string route) { openRoute_(route); }

tessel::Task<void> HomeUiPort::shareCurrentChat() { return home::onShareChat(*this); }

tessel::Task<std::string> HomeUiPort::renderSharePicture(chat::ChatHistory chat) {
  // The predicate tells the drawer whether an image source is shown in the transcript of the home
  // page on screen. With no home page shown, no source counts as shown.
  return drawSharePicture(std::move(chat), [](const std::string& source) {
    HomePage* page = HomePage::shown();
    return page && page->chatPage().transcript().imageShown(source);
  });
}

tessel::Task<std::optional<std::string>> HomeUiPort::underLoading(
    tessel::Task<std::string> operation) {
  auto loaded = co_await tessel::view::showLoadingDialog(&window_, std::move(operation));
  co_return std::move(loaded.result);
}

std::string HomeUiPort::inputText() {
  HomePage* page = HomePage::shown();
  // Empty when no home page is shown.
  return page ? page->inputBar().input().text() : "";
}

void HomeUiPort::clearInput() {
  if (HomePage* page = HomePage::shown()) page->inputBar().input().setText("");
}

// Clears whatever holds focus in the window, not only the message field.
void HomeUiPort::unfocusInput() { window_.unset_focus(); }

void HomeUiPort::openSearch(std::optional<std::string> keyword) {
  // Stored before the route opens, so the search page finds it in searchKeyword(). No keyword
  // becomes an empty string, which replaces any earlier keyword.
  searchKeyword_ = keyword.value_or("");
  openRoute_(searchRoute);
}

tessel::Task<void> HomeUiPort::scrollToBottom() {
  // Completes at once when no home page is shown.
  if (HomePage* page = HomePage::shown()) co_await page->chatPage().scrollToBottom();
}

void HomeUiPort::setChatFabAutoHide(bool enabled) {
  if (HomePage* page = HomePage::shown()) page->chatPage().setFabAutoHide(enabled);
}

void HomeUiPort::gotoHistory(std::string chatId) {
  // Acts only while the history page is on screen; otherwise the request is dropped.
  if (HistoryPage* history = HistoryPage::onScreen()) history->gotoHistory(chatId);
}

}  // namespace quorix::view
