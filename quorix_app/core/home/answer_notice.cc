/*
 * Builds and sends the desktop notice that a chat's answer has ended while the window is not
 * active. noticeAnswerEnd gathers the window state and the setting, answerNotice decides whether
 * to notify and shapes the title and body, and withdrawAnswerNotice removes the notice again. Each
 * notice is sent under its chat id, the same id that withdrawAnswerNotice passes.
 */
#include "quorix_app/core/home/answer_notice.h"

#include <glib.h>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/platform/desktop_notifications.h"
#include "tessel/platform/ports.h"
#include "tessel/utils/strings.h"

namespace quorix::home {
namespace {

using tessel::platform::DesktopNotifications;
using tessel::platform::Ports;

// Notification bubbles show two or three lines; a longer body is only cut off by the desktop.
constexpr glong bodyMaxCharacters = 120;

// Skips blank lines and returns the first line with content, trimmed: "\n \n hi \nmore" gives
// "hi". All-blank text gives an empty string.
std::string firstLine(std::string_view text) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = tessel::trimmed(text.substr(0, end));
    if (!line.empty() || end == std::string_view::npos) return std::string(line);
    text.remove_prefix(end + 1);
  }
  return {};
}

// At most bodyMaxCharacters characters, as valid UTF-8: the desktop drops a notice that is not.
std::string cutToLength(const std::string& raw) {
  // Invalid byte sequences are replaced before anything is counted, because the length check and
  // the cut work in characters, not bytes.
  gchar* valid = g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size()));
  std::string text(valid);
  g_free(valid);
  if (g_utf8_strlen(text.data(), static_cast<gssize>(text.size())) <= bodyMaxCharacters)
    return text;
  // Keeps 119 characters so that the ellipsis brings the body to exactly 120: a 130-character line
  // becomes 119 characters plus "…".
  const char* end = g_utf8_offset_to_pointer(text.data(), bodyMaxCharacters - 1);
  text.resize(static_cast<size_t>(end - text.data()));
  return text + "…";
}

}  // namespace

std::optional<AnswerNotice> answerNotice(const chat::ChatHistory& chat,
                                         const AnswerEnding& ending) {
  // No notice is made when the setting is off or the window is active.
  if (!ending.noticesOn || ending.windowActive) return std::nullopt;
  return AnswerNotice{.title = cutToLength(chat.name.value_or(l10n::l10n.untitled())),
                      .body = cutToLength(firstLine(ending.text))};
}

void noticeAnswerEnd(const std::string& chatId, const std::string& text) {
  // Nothing is sent without a desktop notifications port, or once the chat has been removed.
  if (!Ports::has<DesktopNotifications>()) return;
  const store::ChatRef chat = home().allHistories.find(chatId);
  if (!chat) return;
  DesktopNotifications& desktop = Ports::get<DesktopNotifications>();
  const auto notice =
      answerNotice(*chat, {.text = text,
                           .windowActive = desktop.windowActive(),
                           .noticesOn = store::Stores::setting().notifyAnswers().fetch()});
  if (!notice) return;
  desktop.send({.id = chatId,
                .title = notice->title,
                .body = notice->body,
                .action = std::string("app.") + showChatAction,
                .target = chatId});
}

void withdrawAnswerNotice(const std::string& chatId) {
  if (Ports::has<DesktopNotifications>()) Ports::get<DesktopNotifications>().withdraw(chatId);
}

}  // namespace quorix::home
