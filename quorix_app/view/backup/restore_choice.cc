/*
 * Restores a backup in three steps. restoreBackup first refuses a backup whose version differs,
 * askRestoreWay then asks whether to merge or replace, with replace needing a second yes, and
 * apply runs the chosen operation under a loading dialog. A merge's MergeReport becomes one line
 * through mergeReportText, while a replace reports the backup's chat count. Cancelling either
 * question ends the flow quietly, a failure goes to the loading-failure report, and only success
 * closes the settings screen.
 */
#include "quorix_app/view/backup/restore_choice.h"

#include <exception>
#include <optional>
#include <vector>

#include "quorix_app/l10n/l10n.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/utils/iso_time.h"
#include "tessel/utils/strings.h"
#include "tessel/view/loading_dialog.h"
#include "tessel/view/round_dialog.h"

namespace quorix::view {
namespace {

using backup::Backup;
using l10n::l10n;
using tessel::view::ActionStyle;
using tessel::view::DialogAction;

// Only the two answers that lead on; a cancel or a closed dialog is an empty optional instead.
enum class RestoreWay { merge, replace };

// Used by both questions, so cancelling either one ends the restore the same way.
DialogAction cancelAction() {
  return {tessel::l10n::LibL10n::current().cancel(), ActionStyle::normal,
          tessel::view::closedValue};
}

tessel::Task<std::optional<RestoreWay>> askRestoreWay(Gtk::Window* window, int64_t takenAt) {
  tessel::view::RoundDialog question(window,
                                     l10n.restoreBackupOf(tessel::localDateTimeText(takenAt)));
  question.setText(l10n.restoreMergeTip());
  question.addAction(cancelAction());
  const int replace = question.addAction({l10n.replaceEverything(), ActionStyle::destructive});
  const int merge = question.addAction({l10n.merge(), ActionStyle::suggested});
  const std::optional<int> chosen = co_await question.run();
  if (chosen == merge) co_return RestoreWay::merge;
  // Any answer besides merge and replace, including cancel or closing the dialog, ends with
  // nullopt.
  if (chosen != replace) co_return std::nullopt;
  // Replacing drops every chat the backup lacks: asked once more, with no default answer.
  const auto confirmed = co_await tessel::view::showRoundDialog(
      window, l10n.replaceConfirm(), l10n.replaceConfirmTip(),
      {cancelAction(),
       {l10n.replaceEverything(), ActionStyle::destructive, tessel::view::okValue}});
  // Only the explicit okValue action confirms; cancelling or closing the second dialog abandons
  // the replace.
  if (confirmed != tessel::view::okValue) co_return std::nullopt;
  co_return RestoreWay::replace;
}

// Without the loading dialog's time limit: a merge cut off halfway would leave half the chats.
tessel::Task<std::optional<Backup::MergeReport>> apply(Gtk::Window* window, const Backup& backup,
                                                       RestoreWay way) {
  // Held outside the inner block so the loading dialog is destroyed before the failure is reported
  // over the window.
  std::exception_ptr failure;
  {
    tessel::view::LoadingDialog busy(window);
    try {
      // Both operations yield a MergeReport, so one expression covers them; on success the result
      // returns from here and the failure path below is reached only after an exception.
      co_return co_await (way == RestoreWay::merge ? backup.merge(backup::MergeMode::restore)
                                                   : backup.replaceLocal());
    } catch (...) {
      failure = std::current_exception();
    }
  }
  tessel::view::reportLoadingFailure(window, failure);
  co_return std::nullopt;
}

}  // namespace

// Each nonzero count adds one phrase, in the order added, updated, removed, conflicts. For
// example, 3 added and 1 replaced give two phrases joined by the list separator inside
// mergeSummary, and all four at zero give the up-to-date text instead.
std::string mergeReportText(const Backup::MergeReport& report) {
  std::vector<std::string> changes;
  // The l10n plural texts take int64_t, so the size_t counts are converted here.
  const auto count = [](size_t chats) { return static_cast<int64_t>(chats); };
  if (report.added) changes.push_back(l10n.mergeAdded(count(report.added)));
  if (report.replaced) changes.push_back(l10n.mergeUpdated(count(report.replaced)));
  if (report.removed) changes.push_back(l10n.mergeRemoved(count(report.removed)));
  if (report.conflicts) changes.push_back(l10n.mergeConflicts(count(report.conflicts)));
  if (changes.empty()) return l10n.mergeUpToDate();
  return l10n.mergeSummary(tessel::join(changes, l10n.listSeparator()));
}

tessel::Task<void> restoreBackup(BackupScreen screen, Backup backup) {
  // Another version's document could be misread and its chats stored wrong.
  if (backup.version != Backup::currentVersion) {
    screen.tell(l10n.backupVersionNotMatch());
    co_return;
  }
  // The question names the backup by its last modification time.
  const std::optional<RestoreWay> way = co_await askRestoreWay(screen.window, backup.lastModTime);
  if (!way) co_return;
  const std::optional<Backup::MergeReport> report = co_await apply(screen.window, backup, *way);
  if (!report) co_return;
  // A replace ignores the report's counts and states how many chats the backup held.
  screen.tell(*way == RestoreWay::merge
                  ? mergeReportText(*report)
                  : l10n.replaceSummary(static_cast<int64_t>(backup.history.size())));
  // Reached only after success, so the settings screen stays open on any refusal, cancel or
  // failure.
  screen.closeScreen();
}

}  // namespace quorix::view
