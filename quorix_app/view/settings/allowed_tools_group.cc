#include "quorix_app/view/settings/allowed_tools_group.h"

#include <atkmm/object.h>
#include <gtkmm/button.h>

#include <algorithm>

#include "quorix_app/core/tools/tool_permission.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/async/spawn.h"

namespace quorix::view {
namespace {

using l10n::l10n;

// Reads the list again: a question answered meanwhile may have added to it.
tessel::Task<void> revoke(std::string name) {
  auto permitted = store::Stores::tool().permittedTools();
  std::vector<std::string> names = permitted.fetch();
  std::erase(names, name);
  co_await permitted.put(std::move(names));
}

}  // namespace

AllowedToolsGroup::AllowedToolsGroup()
    : group_(l10n.alwaysAllowedTools()),
      // The list property offers no listenable of its own; this one reads the same key.
      stored_(store::Stores::tool()
                  .property<std::vector<std::string>>("permittedTools", {})
                  .listenable()),
      onStored_(tessel::RNode::listener([this] { showAllowed(); })) {
  group_.setDescription(l10n.alwaysAllowedToolsTip());
  showAllowed();
  stored_->addListener(onStored_);
}

AllowedToolsGroup::~AllowedToolsGroup() { stored_->removeListener(onStored_); }

void AllowedToolsGroup::showAllowed() {
  for (Gtk::ListBoxRow* row : rows_) gtk_widget_destroy(GTK_WIDGET(row->gobj()));
  rows_.clear();
  for (const std::string& name : stored_->value()) rows_.push_back(&allowedRow(name));
  if (rows_.empty()) {
    tessel::view::ActionRow none(l10n.noAlwaysAllowedTools());
    none.widget().get_style_context()->add_class("dim-label");
    rows_.push_back(&none.widget());
  }
  for (Gtk::ListBoxRow* row : rows_) group_.add(*row);
}

Gtk::ListBoxRow& AllowedToolsGroup::allowedRow(const std::string& name) {
  const std::string shown = tools::displayNameOf(name);
  tessel::view::ActionRow row(shown);
  auto* revokeButton = Gtk::make_managed<Gtk::Button>(l10n.revoke());
  revokeButton->set_relief(Gtk::RELIEF_NONE);
  // Every row's button reads the same: its name says which tool.
  revokeButton->get_accessible()->set_name(l10n.revokeToolFmt(shown));
  revokeButton->set_tooltip_text(l10n.revokeToolFmt(shown));
  revokeButton->signal_clicked().connect([name] { tessel::spawn(revoke(name)); });
  row.addSuffix(*revokeButton);
  return row.widget();
}

}  // namespace quorix::view
