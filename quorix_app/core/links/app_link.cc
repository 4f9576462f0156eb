/*
 * Handles app links by exact path: creating, opening, searching, sharing chats, opening a settings
 * page, or changing the API profile. Each handler receives the link context cast to a UiPort,
 * which is null when the context is not a screen. Handlers that need a screen return false without
 * one. Handlers for bad or unknown input warn, then still return true; paths not listed return
 * false.
 */
#include "quorix_app/core/links/app_link.h"

#include "quorix_app/core/chat/profile_edit.h"
#include "quorix_app/core/chat/send.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/async/spawn.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/log/logger.h"
#include "tessel/utils/strings.h"

namespace quorix::links {
namespace {

using l10n::l10n;
using tessel::Task;
using tessel::app_link::Link;
using tessel::app_link::LinkContext;

// dynamic_cast yields null for a null context or one that is not a UiPort, so every handler checks
// screen before touching the UI.
home::UiPort* screenOf(LinkContext* context) { return dynamic_cast<home::UiPort*>(context); }

// The first chat, in list order, whose name holds `title` (case matters).
std::optional<std::string> chatByTitle(const std::string& title) {
  // A substring match in list order, so title "Plan" picks whichever of "Plan A" and "Old Plan"
  // comes first.
  for (const auto& [id, chat] : home::home().allHistories.entries()) {
    if (chat->name && chat->name->find(title) != std::string::npos) return id;
  }
  return std::nullopt;
}

void warnInvalid(const std::string& what, home::UiPort* screen) {
  const std::string text = l10n.invalidLinkFmt(what);
  tessel::Loggers::app().warning(text);
  if (screen) screen->showSnackBar(text);
}

Task<bool> onNew(Link link, home::UiPort* screen) {
  const auto chat = home::newChat();
  home::switchChat(chat->id);
  const std::optional<std::string> msg = link.param("msg");
  // The message is sent only when send is exactly "true" and a screen exists; otherwise the new
  // chat is just opened.
  if (msg && link.param("send") == "true" && screen) {
    co_await chat::onCreateText(chat->id, *msg, std::nullopt);
  }
  co_return true;
}

bool onOpen(const Link& link, home::UiPort* screen) {
  std::optional<std::string> id = link.param("chatId");
  // Here the title is tried only when chatId is absent, whereas onShare also falls back to it when
  // the id is unknown.
  if (!id) {
    if (const auto title = link.param("title")) id = chatByTitle(*title);
  }
  if (id && home::home().allHistories.contains(*id)) {
    home::switchChat(*id);
  } else if (screen) {
    // The window stays as it is, whichever page it shows; only the person is told.
    screen->showSnackBar(l10n.chatNotFound());
  }
  return true;
}

Task<bool> onShare(Link link, home::UiPort* screen) {
  std::optional<std::string> id = link.param("chatId");
  if (!id || !home::home().allHistories.contains(*id)) {
    const auto title = link.param("title");
    id = title ? chatByTitle(*title) : std::nullopt;
  }
  if (id) home::switchChat(*id);
  // The chat switch above has already happened, so a link without a screen still changes the
  // current chat but reports false.
  if (!screen) co_return false;
  co_await screen->shareCurrentChat();
  co_return true;
}

bool onGo(const Link& link, home::UiPort* screen) {
  if (!screen) return false;
  const std::optional<std::string> page = link.param("page");
  if (!page) {
    warnInvalid(tessel::l10n::LibL10n::current().empty() + " page", screen);
  } else if (*page == "setting" || *page == "res" || *page == "about" || *page == "backup") {
    // The settings screen opens on the tab the page names.
    screen->openRoute("/settings?page=" + *page);
  } else {
    warnInvalid(*page, screen);
  }
  return true;
}

// Any web page can open such a link, so the change is shown and applied only on OK.
Task<bool> onSet(Link link, home::UiPort* screen) {
  const auto url = link.param("openAiUrl");
  const auto key = link.param("openAiKey");
  const auto model = link.param("openAiModel");
  const auto kindName = link.param("apiKind");
  const auto kind = kindName ? chat::apiKindNamed(*kindName) : std::nullopt;
  // An apiKind name that matches no kind rejects the whole link, even if its other parameters are
  // valid.
  if (kindName && !kind) {
    warnInvalid("apiKind " + *kindName, screen);
    co_return true;
  }
  // A link with nothing to change is warned about rather than asked.
  if (!url && !key && !model && !kind) {
    warnInvalid(tessel::l10n::LibL10n::current().empty() + " config", screen);
    co_return true;
  }
  if (!screen) {
    tessel::Loggers::app().warning("A link to change the profile was ignored: no screen to ask on");
    co_return true;
  }
  std::vector<std::string> changes;
  if (kind) changes.push_back(l10n.apiKind() + ": " + chat::apiKindLabel(*kind));
  if (url) changes.push_back("URL: " + *url);
  const auto& lib = tessel::l10n::LibL10n::current();
  // Enough of the key to recognise it, never enough to use it or to tell its length.
  if (key) changes.push_back(lib.key() + ": " + tessel::maskSecret(*key, 4));
  if (model) changes.push_back(l10n.model() + ": " + *model);
  const auto chosen =
      co_await screen->ask(l10n.attention(), tessel::join(changes, "\n"), {lib.cancel(), lib.ok()});
  // Choices are listed as {cancel, ok}, so only index 1 applies the change.
  if (chosen != 1) co_return true;
  // Parameters the link left out are passed as nullopt into copyWith on the current config.
  res::OpenAICfg::setTo(res::OpenAICfg::current().copyWith(
      {.url = url, .key = key, .model = model, .apiKind = kind}));
  co_return true;
}

}  // namespace

Task<bool> AppLink::handle(Link link, LinkContext* context) {
  home::UiPort* screen = screenOf(context);
  const std::string& path = link.path;
  // Coroutine handlers take the Link by value and receive it moved, while the plain ones read it
  // by reference.
  if (path == "/new") co_return co_await onNew(std::move(link), screen);
  if (path == "/open") co_return onOpen(link, screen);
  if (path == "/search") {
    if (!screen) co_return false;
    screen->openSearch(link.param("keyword"));
    co_return true;
  }
  if (path == "/share") co_return co_await onShare(std::move(link), screen);
  if (path == "/go") co_return onGo(link, screen);
  if (path == "/set") co_return co_await onSet(std::move(link), screen);
  co_return false;
}

// Registers handle with DeepLinks, so incoming links reach this dispatch.
void registerAppLinks() { tessel::app_link::DeepLinks::add(&AppLink::handle); }

}  // namespace quorix::links
