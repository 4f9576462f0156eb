/*
 * Handles the attachment button. When a picked file already waits in the home state, it shows that
 * file in a dialog that can clear it. Otherwise it picks an image, rejects one larger than
 * FilePicked::maxBytes, and reads and saves it under a loading dialog before making it the waiting
 * attachment.
 */
#include "quorix_app/view/home/attachment.h"

#include <filesystem>

#include "quorix_app/core/home/home_state.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/async/worker.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/platform/pfs.h"
#include "tessel/utils/file_bytes.h"
#include "tessel/utils/format.h"
#include "tessel/view/image_card.h"
#include "tessel/view/loading_dialog.h"
#include "tessel/view/round_dialog.h"

namespace quorix::view {
namespace {

using home::FilePicked;

tessel::Task<FilePicked> readAndSave(std::string path) {
  // The file is read on a worker, and FilePicked::fromBytes is then awaited back on the calling
  // side.
  auto read = [path] { return tessel::readFileBytes(path); };
  co_return co_await FilePicked::fromBytes(co_await tessel::onWorker(std::move(read)));
}

// The waiting attachment in a dialog; clearing it drops it and deletes its copies. The
// card opens no image page: the page would open under this dialog.
tessel::Task<void> showPicked(Gtk::Window* parent, FilePicked picked) {
  const auto& lib = tessel::l10n::LibL10n::current();
  tessel::view::RoundDialog dialog(parent, lib.file());
  const int clear = dialog.addAction({lib.clear(), tessel::view::ActionStyle::destructive});
  auto* card = Gtk::make_managed<tessel::view::ImageCard>(tessel::view::ImageCardArgs{
      .source = picked.remote.value_or(picked.local),
      .tag = picked.local,
      .showLarge = false,
  });
  card->set_halign(Gtk::ALIGN_CENTER);
  card->show();
  dialog.setChild(*card);
  // Any answer besides clear, closing included, keeps the attachment.
  if (co_await dialog.run() != clear) co_return;
  // The waiting state is cleared before the copies are deleted, so the input bar drops the
  // attachment at once.
  home::home().filePicked.setValue(std::nullopt);
  co_await tessel::view::showLoadingDialog(parent, picked.delete_());
}

}  // namespace

tessel::Task<void> onTapImgPick(Gtk::Window* parent) {
  home::HomeState& state = home::home();
  // Only one attachment waits at a time; tapping again shows it instead of picking another.
  if (const std::optional<FilePicked>& picked = state.filePicked.value()) {
    co_await showPicked(parent, *picked);
    co_return;
  }
  const std::optional<std::string> path = co_await tessel::platform::Pfs::pickImage();
  if (!path) co_return;
  // If the size cannot be read, the check is skipped and reading the file decides.
  std::error_code unreadable;
  const uintmax_t size = std::filesystem::file_size(*path, unreadable);
  if (!unreadable && size > FilePicked::maxBytes) {
    // The snack bar shows the size in readable units through bytes2Str.
    home::ui().showSnackBar(l10n::l10n.fileTooLarge(tessel::bytes2Str(static_cast<double>(size))));
    co_return;
  }
  const auto saved = co_await tessel::view::showLoadingDialog(parent, readAndSave(*path));
  // A failed read or save leaves filePicked untouched.
  if (saved.result) state.filePicked.setValue(*saved.result);
}

}  // namespace quorix::view
