/*
 * Shares the chat on screen either as its Markdown on the clipboard or as one rendered picture.
 * For the picture, the screen renders it under a loading dialog, and it is compressed to JPEG when
 * the setting asks and the picture fits. The bytes go to the platform share with a name and type
 * that match them. A snack-bar action then offers to write the same bytes to a place the person
 * picks.
 */
#include "quorix_app/core/home/share_chat.h"

#include "quorix_app/core/chat/chat_markdown.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/async/spawn.h"
#include "tessel/async/worker.h"
#include "tessel/error/error.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/log/logger.h"
#include "tessel/platform/pfs.h"
#include "tessel/utils/file_bytes.h"
#include "tessel/utils/image_util.h"
#include "tessel/utils/strings.h"

namespace quorix::home {
namespace {

using l10n::l10n;
using tessel::Task;
using tessel::platform::Pfs;

// The order matches the options offered in onShareChat: index 0 is image, 1 is text.
enum class ShareKind { img, txt };

Task<std::string> makePicture(UiPort* ui, chat::ChatHistory chat, bool compress) {
  std::string png = co_await ui->renderSharePicture(std::move(chat));
  // A chat taller than JPEG can hold stays PNG rather than failing.
  if (!compress || !tessel::ImageUtil::fitsJpeg(png)) co_return png;
  co_return co_await tessel::ImageUtil::compress(std::move(png), "image/png");
}

// The picture as it is, wherever the person wants it; the shared copy stays in the
// temporary directory, which the system may empty.
Task<void> saveAs(UiPort* ui, std::string name, std::string bytes) {
  const std::optional<std::string> path = co_await Pfs::pickSavePath(name);
  if (!path) co_return;
  auto write = [file = *path, bytes = std::move(bytes)] {
    tessel::writeFileBytes(file, bytes, tessel::FileAccess::usual);
  };
  std::string failure;
  try {
    // The write runs on a worker. Its error text is kept and shown once the coroutine resumes.
    co_await tessel::onWorker(std::move(write));
  } catch (const tessel::Error& error) {
    failure = error.what();
  }
  if (!failure.empty()) co_await ui->alert(tessel::l10n::LibL10n::current().fail(), failure);
}

Task<void> sharePicture(UiPort& ui, chat::ChatHistory chat) {
  const bool compress = store::Stores::setting().compressImg().fetch();
  // The name is taken before the chat is moved into rendering.
  const std::optional<std::string> name = chat.name;
  const auto picture = co_await ui.underLoading(makePicture(&ui, std::move(chat), compress));
  // None means the loading dialog has already shown the failure or timeout.
  if (!picture) co_return;
  // The type is read from the bytes, since compression may have been skipped.
  const bool jpeg = tessel::ImageUtil::isJpeg(*picture);
  const std::string fileName = sharePictureName(name, jpeg);
  const bool opened = co_await Pfs::share(
      {.bytes = *picture, .name = fileName, .mime = jpeg ? "image/jpeg" : "image/png"});
  // Saving it elsewhere serves also when nothing here opens pictures.
  ui.showSnackBarWithAction(opened ? fileName : tessel::l10n::LibL10n::current().noAppForFile(),
                            l10n.saveAs(), [&ui, fileName, bytes = *picture] {
                              tessel::spawn(saveAs(&ui, fileName, bytes));
                            });
}

}  // namespace

std::string sharePictureName(const std::optional<std::string>& chatName, bool jpeg) {
  // For example, no name, or a name whose safe form is empty, gives the untitled text plus ".png"
  // or ".jpg".
  std::string name = tessel::safeFileName(chatName.value_or(""));
  if (name.empty()) name = l10n.untitled();
  return name + (jpeg ? ".jpg" : ".png");
}

Task<void> onShareChat(UiPort& ui) {
  const store::ChatRef chat = home().curChat();
  if (!chat) {
    // With no open chat, the id or "null" is logged and shown, and nothing is asked.
    const std::string text = "Share Chat(" + home().curChatId.value_or("null") + "): null";
    tessel::Loggers::app().warning(text);
    ui.showSnackBar(text);
    co_return;
  }
  const auto chosen = co_await ui.pickOne(l10n.share(), {l10n.image(), l10n.text()}, std::nullopt);
  if (!chosen) co_return;
  if (static_cast<ShareKind>(*chosen) == ShareKind::txt) {
    co_await Pfs::copy(tessel::store::Value(chat::toMarkdown(*chat)));
    ui.showSnackBar(l10n.copied());
    co_return;
  }
  co_await sharePicture(ui, *chat);
}

}  // namespace quorix::home
