/*
 * Runs the backup screen's actions: export, save as, restore from a picked file or a safety copy,
 * import of other apps' chats, and WebDAV upload and download. Each action takes a BackupScreen
 * for its dialogs and snack bars and shows slow work behind a loading dialog. File reading and
 * JSON decoding run on a worker. A decoded backup goes on to restoreBackup, while an import goes
 * through confirmImport, storeImported and home::afterRestore. WebDAV transfers load the login
 * from settings first and keep webdavLoading set through a WebdavBusy guard.
 */
#include "quorix_app/view/backup/backup_actions.h"

#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>

#include "quorix_app/core/backup/backup.h"
#include "quorix_app/core/backup/sync_failure_text.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/import/gpt_next_convertor.h"
#include "quorix_app/core/import/import_store.h"
#include "quorix_app/core/import/openai_convertor.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/view/backup/restore_choice.h"
#include "tessel/async/spawn.h"
#include "tessel/async/worker.h"
#include "tessel/error/error.h"
#include "tessel/json/padded_text.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/log/logger.h"
#include "tessel/platform/pfs.h"
#include "tessel/store/atomic_file.h"
#include "tessel/sync/webdav.h"
#include "tessel/utils/file_bytes.h"
#include "tessel/utils/paths.h"
#include "tessel/utils/strings.h"
#include "tessel/view/error_view.h"
#include "tessel/view/loading_dialog.h"
#include "tessel/view/open_externally.h"
#include "tessel/view/round_dialog.h"
#include "tessel/view/snack_bar.h"

namespace quorix::view {
namespace {

using backup::Backup;
using l10n::l10n;
using tessel::platform::Pfs;
using tessel::sync::Webdav;

const tessel::l10n::LibLocalizations& lib() { return tessel::l10n::LibL10n::current(); }

// Permission bits for written backup files: read and write for the owner, nothing for group or
// others.
constexpr unsigned ownerOnly = 0600;

tessel::Task<Backup> decodeOnWorker(std::string text) {
  co_return co_await tessel::onWorker([text = std::move(text)] {
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    // An all-blank text has no first non-blank character, so it is decoded as the empty string.
    // Otherwise "  {}\n" gives first 2 and last 3, and the slice is 3 - 2 + 1 = 2 characters long.
    if (first == std::string::npos) return Backup::fromJsonString("");
    return Backup::fromJsonString(std::string_view(text).substr(first, last - first + 1));
  });
}

tessel::Task<Backup> readOnWorker(std::string path) {
  co_return co_await tessel::onWorker([path = std::move(path)] {
    // Both the read and the decode run on the worker, so a large safety copy does not block the
    // calling thread.
    return Backup::fromJsonString(tessel::json::PaddedText::readFile(path));
  });
}

// Uses the stored login even when sync never started in this run.
tessel::Task<void> initWebdavFromSettings() {
  const store::SettingStore& settings = store::Stores::setting();
  co_await Webdav::shared().init(
      {settings.webdavUrl().get(), settings.webdavUser().get(), settings.webdavPwd().get()});
}

// A name from the server becomes a file in the data directory: only a plain JSON file name
// may, so that no listing can write outside it or over the app's own stores.
void checkDownloadName(const std::string& name) {
  // For example "bak.json" passes, while "../bak.json", "a/b.json", ".." and "notes.txt" are all
  // refused.
  const bool plain = !name.empty() && name.find('/') == std::string::npos &&
                     name.find('\\') == std::string::npos && name != "." && name != ".." &&
                     name.ends_with(".json");
  if (!plain) throw tessel::Error("Invalid backup file name: " + name);
}

// The import question: what was found and what was left out, and whether chats already here
// are skipped.
tessel::Task<std::optional<bool>> confirmImport(Gtk::Window* window,
                                                const import::ImportReport& report) {
  tessel::view::RoundDialog dialog(window, l10n.attention());
  // The question holds the chat count, and a second line gives chats and messages joined by the
  // locale's list separator.
  std::string text =
      l10n.sureRestoreFmt(l10n.chatCount(static_cast<int64_t>(report.chats.size()))) + "\n" +
      l10n.chatCount(static_cast<int64_t>(report.chats.size())) + l10n.listSeparator() +
      l10n.messageCount(static_cast<int64_t>(report.messageCount()));
  if (!report.skipped.empty()) {
    text += "\n\n" + l10n.importSkipped(std::to_string(report.skipped.size()));
    for (const std::string& line : report.skipped) text += "\n• " + line;
  }
  dialog.setText(text);
  auto* skipPresent = Gtk::make_managed<Gtk::CheckButton>(l10n.skipPresentChats());
  skipPresent->set_active(true);
  // The 300-pixel width request plus line wrap lets a long label wrap instead of widening the
  // dialog.
  skipPresent->get_child()->set_size_request(300, -1);
  dynamic_cast<Gtk::Label*>(skipPresent->get_child())->set_line_wrap(true);
  dialog.setChild(*skipPresent);
  const int restore = dialog.addAction({lib().restore(), tessel::view::ActionStyle::suggested});
  // Any answer other than the restore action, closing included, gives nullopt, which callers treat
  // as a cancel. Otherwise the result is the check box state.
  if (co_await dialog.run() != restore) co_return std::nullopt;
  co_return skipPresent->get_active();
}

tessel::Task<import::ImportReport> convert(ImportSource source, std::string path) {
  // Only the OpenAI source uses its own convertor. Any other source goes to the ChatGPT Next Web
  // one, which also receives the image directory.
  if (source == ImportSource::openai) {
    co_return co_await import::OpenAIConvertor::fromFileOnWorker(std::move(path));
  }
  co_return co_await import::GPTNextConvertor::fromFileOnWorker(std::move(path),
                                                                tessel::Paths::img());
}

tessel::Task<void> writeBackupTo(std::string path) {
  // The document is built before the worker starts, so the worker only writes it, with owner-only
  // permissions.
  std::string document = co_await Backup::backup();
  co_await tessel::onWorker([path = std::move(path), document = std::move(document)] {
    tessel::store::writeFileAtomically(path, document, ownerOnly);
    return 0;
  });
}

// A manual transfer's failure in the words of the sync bar; the details go to the log.
tessel::Task<void> reportTransferFailure(Gtk::Window* window, std::exception_ptr failure,
                                         std::string transfer) {
  tessel::Loggers::app().warning(std::move(transfer), failure);
  co_await tessel::view::showErrDialog(window, backup::syncFailureText(failure));
}

// Keeps `webdavLoading` set while one manual transfer runs.
class WebdavBusy {
 public:
  // Created inside a block and destroyed when that block ends, so the flag is cleared even when
  // the transfer throws.
  WebdavBusy() { webdavLoading().setValue(true); }
  WebdavBusy(const WebdavBusy&) = delete;
  WebdavBusy& operator=(const WebdavBusy&) = delete;
  ~WebdavBusy() { webdavLoading().setValue(false); }
};

}  // namespace

void BackupScreen::tell(const std::string& text) const {
  if (snackBars) snackBars->showSnackBar(text);
}

tessel::VNode<bool>& webdavLoading() {
  // One flag for the whole process, shared by every backup page; it starts false.
  static tessel::VNode<bool> loading(false);
  return loading;
}

tessel::Task<void> exportBackup(BackupScreen screen) {
  const auto written =
      co_await tessel::view::showLoadingDialog(screen.window, Backup::backupToFile());
  // Stops on a write error or when revealPath returns true. Only when revealing fails does the
  // snack bar say where the file is.
  if (written.error || co_await Pfs::revealPath(tessel::Paths::bak())) co_return;
  if (screen.snackBars) {
    tessel::view::tellNotOpened(*screen.snackBars, tessel::Paths::bak(),
                                tessel::view::OpenTarget::file);
  }
}

tessel::Task<void> saveBackupAs(BackupScreen screen) {
  const std::optional<std::string> path = co_await Pfs::pickSavePath(tessel::Paths::bakName());
  if (!path) co_return;
  const auto written =
      co_await tessel::view::showLoadingDialog(screen.window, writeBackupTo(*path));
  if (!written.error) screen.tell(lib().success());
}

tessel::Task<void> restoreFromFile(BackupScreen screen) {
  std::optional<std::string> text;
  try {
    // A failing picker or read is logged and shown in a snack bar; text stays empty, so the action
    // then ends.
    text = co_await Pfs::pickFileString();
  } catch (const std::exception&) {
    tessel::Loggers::app().warning("Import backup failed", std::current_exception());
    screen.tell(tessel::errorMessageOf(std::current_exception()));
  }
  if (!text) co_return;
  // On a decoding error the action stops before anything is restored.
  auto decoded = co_await tessel::view::showLoadingDialog(screen.window, decodeOnWorker(*text));
  if (decoded.error) co_return;
  co_await restoreBackup(screen, std::move(*decoded.result));
}

tessel::Task<void> restoreSafetyCopy(BackupScreen screen, std::string path) {
  auto decoded = co_await tessel::view::showLoadingDialog(screen.window, readOnWorker(path));
  if (decoded.error) co_return;
  co_await restoreBackup(screen, std::move(*decoded.result));
}

tessel::Task<void> importChats(BackupScreen screen, ImportSource source) {
  const std::optional<std::string> path = co_await Pfs::pickFile();
  if (!path) co_return;
  auto converted = co_await tessel::view::showLoadingDialog(screen.window, convert(source, *path));
  if (converted.error) co_return;
  const std::optional<bool> skipPresent = co_await confirmImport(screen.window, *converted.result);
  if (!skipPresent) co_return;
  const auto stored = co_await tessel::view::showLoadingDialog(
      screen.window, import::storeImported(std::move(*converted.result), *skipPresent));
  if (stored.error) co_return;
  // Runs only after storing succeeded; the snack bar then shows the added and skipped counts.
  home::afterRestore();
  screen.tell(l10n.importResult(std::to_string(stored.result->added),
                                std::to_string(stored.result->skipped)));
}

tessel::Task<void> uploadToWebdav(BackupScreen screen) {
  // The failure is kept and handled after the block, so WebdavBusy has already cleared the flag
  // before the error dialog appears.
  std::exception_ptr failure;
  {
    WebdavBusy busy;
    try {
      // The login is reloaded from settings on every upload. The backup file is then written
      // locally, and the file with that name is uploaded.
      co_await initWebdavFromSettings();
      co_await Backup::backupToFile();
      co_await Webdav::shared().upload(tessel::Paths::bakName());
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    co_await reportTransferFailure(screen.window, failure, "Upload webdav backup");
  } else {
    screen.tell(lib().success());
  }
}

namespace {

// The remote backup the person picks, downloaded; none when they picked nothing.
tessel::Task<std::optional<Backup>> pickAndDownloadRemoteBackup(BackupScreen screen) {
  co_await initWebdavFromSettings();
  const std::vector<std::string> names = co_await Webdav::shared().list();
  // An empty listing ends with a snack bar instead of showing an empty picker.
  if (names.empty()) {
    screen.tell(lib().empty());
    co_return std::nullopt;
  }
  const auto picked = co_await tessel::view::showPickSingleDialog(screen.window, lib().select(),
                                                                  names, std::nullopt);
  if (!picked) co_return std::nullopt;
  // The picked index maps back to the listed name, which is checked before it becomes a path in
  // the documents directory.
  const std::string name = names[*picked];
  checkDownloadName(name);
  // After the download, the file with that name is read from the documents directory and decoded
  // on a worker.
  co_await Webdav::shared().download(name);
  std::string text =
      co_await tessel::onWorker([path = tessel::joinPath(tessel::Paths::doc(), name)] {
        return tessel::readFileBytes(path);
      });
  co_return co_await decodeOnWorker(std::move(text));
}

}  // namespace

tessel::Task<void> downloadFromWebdav(BackupScreen screen) {
  std::exception_ptr failure;
  std::optional<Backup> downloaded;
  {
    WebdavBusy busy;
    try {
      downloaded = co_await pickAndDownloadRemoteBackup(screen);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    co_await reportTransferFailure(screen.window, failure, "Download webdav backup");
  } else if (downloaded) {
    // Restoring starts only after the busy flag has been cleared.
    co_await restoreBackup(screen, std::move(*downloaded));
  }
}

}  // namespace quorix::view
