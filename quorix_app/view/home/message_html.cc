/*
 * Turns a chat history item into the HTML the transcript shows. messageHtml chooses the form. A
 * tool's reply becomes escaped plain text, and a system error block becomes its message with the
 * details folded below. Any other message gets optional reasoning, its content pieces as Markdown
 * and cards, an answer-end note and optional token usage. Text from the chat and the localizations
 * goes through escapeHtml or toHtml before it joins the markup. roleBlock and cssColor give each
 * message its role class, sign and colour.
 */
#include "quorix_app/view/home/message_html.h"

#include <glib.h>

#include <cmath>
#include <cstdio>

#include "quorix_app/core/chat/error_block.h"
#include "quorix_app/core/home/audio_cards.h"
#include "quorix_app/data/model/chat/chat_content_file.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/markdown/markdown.h"
#include "tessel/view/app_theme.h"

namespace quorix::view {
namespace {

using chat::ChatContent;
using chat::ChatContentType;

// A local file deleted since the chat named it: a card saying so, not a broken picture.
bool fileIsGone(const std::string& raw) {
  const std::optional<std::string> path = chat::localPathOf(raw);
  // Only a raw value with a local path can be reported gone, and only when nothing exists at that
  // path.
  return path && !g_file_test(path->c_str(), G_FILE_TEST_EXISTS);
}

std::string missingFileHtml(const std::string& raw) {
  return "<div class=\"missing-file\"><span class=\"icon\"></span><span>" +
         tessel::markdown::escapeHtml(l10n::l10n.fileNotFound(raw)) + "</span></div>";
}

std::string imageHtml(const ChatContent& piece, const ImageUrl& imageUrl) {
  if (fileIsGone(piece.raw)) return missingFileHtml(piece.raw);
  const std::string url = tessel::markdown::escapeHtml(imageUrl(piece.raw));
  // The same escaped URL goes into both src and data-image.
  return "<img class=\"image-card\" src=\"" + url + "\" data-image=\"" + url + "\" alt=\"\">";
}

std::string audioHtml(const ChatContent& piece) {
  if (fileIsGone(piece.raw)) return missingFileHtml(piece.raw);
  // A card drawn again keeps what its file is doing.
  const home::AudioStatusNode* status = home::audioCards().statusOf(piece.id);
  const bool playing = status && status->value().playing;
  // Progress is scaled to the slider's 0–1000 range. For example, 0.25 becomes 250, and a card
  // with no status starts at 0.
  const long position = status ? std::lround(status->value().progress() * 1000) : 0;
  return std::string("<div class=\"audio-card") + (playing ? " playing" : "") + "\" data-audio=\"" +
         tessel::markdown::escapeHtml(piece.id) +
         "\"><button class=\"audio-toggle\" type=\"button\"><span class=\"icon\"></span></button>"
         "<input type=\"range\" min=\"0\" max=\"1000\" value=\"" +
         std::to_string(position) + "\"></div>";
}

// What happened first; the request, the reply and the trace folded away below it.
std::optional<std::string> errorBlockHtml(const chat::ChatHistoryItem& item) {
  // Only a system message whose first piece parses as an error block takes this form.
  if (item.role != chat::ChatRole::system || item.content.empty()) return std::nullopt;
  const auto parts = chat::splitErrorBlock(item.content.front().raw);
  if (!parts) return std::nullopt;
  return tessel::markdown::toHtml(parts->message) + "<details class=\"error-details\"><summary>" +
         tessel::markdown::escapeHtml(l10n::l10n.details()) + "</summary><pre><code>" +
         tessel::markdown::escapeHtml(parts->details) + "</code></pre></details>";
}

std::string answerEndHtml(chat::AnswerEnd end) {
  const std::string note =
      end == chat::AnswerEnd::stopped ? l10n::l10n.answerStopped() : l10n::l10n.answerCutOff();
  return "<p class=\"answer-end\">" + tessel::markdown::escapeHtml(note) + "</p>";
}

// The thinking above the answer: open while it goes on, its seconds counted by the page from
// the answer's start; folded with how long it took once the answer began.
std::string reasoningHtml(const chat::ChatHistoryItem& item, bool inProgress) {
  using tessel::markdown::escapeHtml;
  // The live form applies only while the answer is in progress and no thinking time has been
  // recorded.
  const bool thinking = inProgress && !item.thinkingSeconds;
  std::string summary;
  if (thinking) {
    summary = "<span class=\"reasoning-title\">" + escapeHtml(l10n::l10n.thinking()) +
              "</span> <span class=\"reasoning-elapsed\" data-since=\"" +
              std::to_string(item.createdAt.micros / 1000) + "\"></span>";
  } else {
    // Finished reasoning shows how many seconds it took, or the plain thinking label when that
    // count is missing.
    summary = escapeHtml(item.thinkingSeconds
                             ? l10n::l10n.thoughtFor(std::to_string(*item.thinkingSeconds))
                             : l10n::l10n.thinking());
  }
  // Dereferences item.reasoning, which messageHtml checks before calling.
  return std::string("<details class=\"reasoning\" data-phase=\"") +
         (thinking ? "thinking\" open>" : "done\">") + "<summary>" + summary +
         "</summary><div class=\"reasoning-body\">" + tessel::markdown::toHtml(*item.reasoning) +
         "</div></details>";
}

std::string usageHtml(const chat::TokenUsage& usage) {
  std::string line = l10n::l10n.tokenUsage(std::to_string(usage.promptTokens),
                                           std::to_string(usage.completionTokens));
  // Cached tokens are appended only when the count is non-zero.
  if (usage.cachedTokens)
    line += " · " + l10n::l10n.tokenUsageCached(std::to_string(usage.cachedTokens));
  return "<p class=\"usage\">" + tessel::markdown::escapeHtml(line) + "</p>";
}

// The pieces of a message in order: texts through `textHtml`, pictures and sounds as cards.
std::string piecesHtml(const std::vector<ChatContent>& pieces, const ImageUrl& imageUrl,
                       std::string (*textHtml)(std::string_view), std::string_view between) {
  std::string html;
  for (const ChatContent& piece : pieces) {
    // The separator goes only between pieces, found by comparing each piece's address with the
    // first, so n pieces get n − 1 separators.
    if (&piece != &pieces.front()) html += between;
    switch (piece.type) {
      case ChatContentType::text:
        html += textHtml(piece.raw);
        break;
      case ChatContentType::image:
        html += imageHtml(piece, imageUrl);
        break;
      case ChatContentType::audio:
        html += audioHtml(piece);
        break;
    }
  }
  return html;
}

}  // namespace

std::string messageHtml(const chat::ChatHistoryItem& item, const ImageUrl& imageUrl,
                        const AnswerExtras& extras) {
  // A tool's answer shows its texts as they stand, never as Markdown.
  if (item.role == chat::ChatRole::tool) {
    // Each piece is escaped, and the pieces are joined by newlines.
    return piecesHtml(item.content, imageUrl, &tessel::markdown::escapeHtml, "\n");
  }
  // An error block replaces every other part of the message.
  if (auto html = errorBlockHtml(item)) return *html;
  std::string html;
  // Reasoning and usage appear only when the item has them and the extras ask for them. The
  // answer-end note depends on the item alone.
  if (item.reasoning && extras.reasoning) html += reasoningHtml(item, extras.inProgress);
  html += piecesHtml(item.content, imageUrl, &tessel::markdown::toHtml, "");
  if (item.answerEnd) html += answerEndHtml(*item.answerEnd);
  if (item.usage && extras.usage) html += usageHtml(*item.usage);
  return html;
}

TranscriptBlock roleBlock(const chat::ChatHistoryItem& item) {
  TranscriptBlock block;
  block.id = item.id;
  block.roleClass = std::string(chat::jsonName(item.role));
  block.roleSign = chat::localized(item.role, store::Stores::setting().avatar().fetch());
  // The role's colour is chosen from the app's primary colour and turned into CSS.
  block.roleColor = cssColor(chat::color(item.role, tessel::view::UIs::primaryColor));
  // True only for tool messages.
  block.toolLine = item.role == chat::ChatRole::tool;
  return block;
}

std::string cssColor(uint32_t argb) {
  char text[40];
  // Bytes are read from high to low as alpha, red, green and blue, and alpha is scaled to 0–1 with
  // three decimals. For example, 0x80FF0000 gives "rgba(255, 0, 0, 0.502)". The longest result is
  // 26 characters, which fits the 40-byte buffer.
  std::snprintf(text, sizeof text, "rgba(%u, %u, %u, %.3f)", (argb >> 16) & 0xFF,
                (argb >> 8) & 0xFF, argb & 0xFF, ((argb >> 24) & 0xFF) / 255.0);
  return text;
}

}  // namespace quorix::view
