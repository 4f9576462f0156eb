/*
 * Lists the safety copies as rows of a preference group. Each time the group's widget is mapped,
 * the doc directory is read on a worker and every row is rebuilt from the result. Each row's
 * button starts restoreSafetyCopy for that copy's path, on whatever screen the constructor's
 * callback returns at click time.
 */
#include "quorix_app/view/backup/safety_copies_group.h"

#include <atkmm/object.h>
#include <gtkmm/button.h>

#include <string>

#include "quorix_app/l10n/l10n.h"
#include "tessel/async/spawn.h"
#include "tessel/async/worker.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/utils/iso_time.h"
#include "tessel/utils/paths.h"

namespace quorix::view {

using backup::SafetyCopy;
using l10n::l10n;

SafetyCopiesGroup::SafetyCopiesGroup(std::function<BackupScreen()> screen)
    : screen_(std::move(screen)), group_(l10n.safetyCopies()) {
  group_.setDescription(l10n.safetyCopiesTip());
  // Every map starts a fresh reload through loading_.
  mapped_ = widget().signal_map().connect([this] { loading_.start(reload()); });
}

// Disconnected first so the map handler, which captures this, cannot run during teardown.
SafetyCopiesGroup::~SafetyCopiesGroup() { mapped_.disconnect(); }

tessel::Task<void> SafetyCopiesGroup::reload() {
  show(co_await tessel::onWorker(
      [directory = tessel::Paths::doc()] { return backup::listSafetyCopies(directory); }));
}

void SafetyCopiesGroup::show(const std::vector<SafetyCopy>& copies) {
  // Old rows are destroyed before new ones are added, so repeated reloads never stack duplicates;
  // an empty list leaves a single placeholder row.
  for (Gtk::Widget* row : rows_) gtk_widget_destroy(GTK_WIDGET(row->gobj()));
  rows_.clear();
  for (const SafetyCopy& copy : copies) rows_.push_back(&copyRow(copy));
  if (copies.empty()) rows_.push_back(&tessel::view::ActionRow(l10n.noSafetyCopies()).widget());
  for (Gtk::Widget* row : rows_) group_.add(*row);
}

Gtk::ListBoxRow& SafetyCopiesGroup::copyRow(const SafetyCopy& copy) {
  const std::string time = tessel::localDateTimeText(copy.takenAt);
  tessel::view::ActionRow row(
      time, copy.chatCount ? l10n.chatCount(static_cast<int64_t>(*copy.chatCount)) : std::string());
  auto* restore = Gtk::make_managed<Gtk::Button>(tessel::l10n::LibL10n::current().restore());
  // Every row's button reads "Restore": its name says which copy.
  restore->get_accessible()->set_name(l10n.restoreCopyOf(time));
  restore->signal_clicked().connect(
      [this, path = copy.path] { tessel::spawn(restoreSafetyCopy(screen_(), path)); });
  row.addSuffix(*restore);
  return row.widget();
}

}  // namespace quorix::view
