/*
 * Assembles the settings screen: pageOf makes each tab's page, which is added to one stack under
 * the tab's name, title and icon. A Handy view switcher title inside the page bar and a view
 * switcher bar at the bottom both drive that stack. A property binding reveals the bottom bar
 * exactly when the title's switcher collapses to a plain title. On destroy, both switchers are
 * detached from the stack first.
 */
#include "quorix_app/view/settings/settings_page.h"

#include <handy.h>

#include "quorix_app/view/backup/backup_page.h"
#include "quorix_app/view/settings/about_page.h"
#include "quorix_app/view/settings/app_settings_page.h"
#include "quorix_app/view/settings/profile_page.h"
#include "quorix_app/view/settings/res_page.h"
#include "quorix_app/view/settings/tool_page.h"
#include "tessel/l10n/lib_l10n.h"

namespace quorix::view {
namespace {

// The app and backup pages get a callback that pops the navigator; the navigator is captured by
// reference, so it must outlive these pages. nullptr is reached only for a value outside the enum.
Gtk::Widget* pageOf(SettingsTab tab, tessel::view::Navigator& navigator) {
  switch (tab) {
    case SettingsTab::app:
      return Gtk::make_managed<AppSettingsPage>([&navigator] { navigator.pop(); });
    case SettingsTab::profile:
      return Gtk::make_managed<ProfilePage>();
    case SettingsTab::tool:
      return Gtk::make_managed<ToolPage>(navigator);
    case SettingsTab::about:
      return Gtk::make_managed<AboutPage>();
    case SettingsTab::bak:
      return Gtk::make_managed<BackupPage>([&navigator] { navigator.pop(); });
    case SettingsTab::res:
      return Gtk::make_managed<ResPage>();
  }
  return nullptr;
}

}  // namespace

SettingsPage::SettingsPage(tessel::view::Navigator& navigator, SettingsPageArgs args)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      bar_(tessel::l10n::LibL10n::current().setting(), [&navigator] { navigator.pop(); }),
      switcherTitle_(Gtk::manage(Glib::wrap(GTK_WIDGET(hdy_view_switcher_title_new())))),
      switcherBar_(Gtk::manage(Glib::wrap(hdy_view_switcher_bar_new()))) {
  // The order of allSettingsTabs sets the order of the switcher buttons.
  for (SettingsTab tab : allSettingsTabs) {
    Gtk::Widget* page = pageOf(tab, navigator);
    stack_.add(*page, nameOf(tab), titleOf(tab));
    // The icon child property is what both view switchers show for each page.
    stack_.child_property_icon_name(*page) = iconOf(tab);
  }
  stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);

  auto* title = HDY_VIEW_SWITCHER_TITLE(switcherTitle_->gobj());
  hdy_view_switcher_title_set_stack(title, stack_.gobj());
  // The title shown in place of the switcher when the bar is too narrow for it.
  hdy_view_switcher_title_set_title(title, tessel::l10n::LibL10n::current().setting().c_str());
  bar_.setCustomTitle(*switcherTitle_);

  auto* bottom = HDY_VIEW_SWITCHER_BAR(switcherBar_->gobj());
  hdy_view_switcher_bar_set_stack(bottom, stack_.gobj());
  // The bottom bar stands in whenever the title bar has no room for the tabs.
  g_object_bind_property(title, "title-visible", bottom, "reveal", G_BINDING_SYNC_CREATE);
  // Taking the page apart disposes the switchers before the stack they still listen to.
  g_signal_connect(gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, SettingsPage* page) {
                     page->detachSwitchers();
                   }),
                   this);

  pack_start(bar_.widget(), Gtk::PACK_SHRINK);
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*switcherBar_, Gtk::PACK_SHRINK);
  show_all();
  // Called after show_all, because GtkStack only makes a child visible once the child itself is
  // shown.
  showTab(args.tab);
}

void SettingsPage::detachSwitchers() {
  hdy_view_switcher_title_set_stack(HDY_VIEW_SWITCHER_TITLE(switcherTitle_->gobj()), nullptr);
  hdy_view_switcher_bar_set_stack(HDY_VIEW_SWITCHER_BAR(switcherBar_->gobj()), nullptr);
}

SettingsTab SettingsPage::shownTab() const {
  const Glib::ustring shown = stack_.get_visible_child_name();
  for (SettingsTab tab : allSettingsTabs) {
    if (shown == nameOf(tab)) return tab;
  }
  // Reached when the stack's visible name matches no tab, for example when no child is visible.
  return SettingsTab::app;
}

void SettingsPage::showTab(SettingsTab tab) { stack_.set_visible_child(nameOf(tab)); }

bool SettingsPage::switchesFromBottom() const {
  // Reads reveal, which the binding keeps equal to the title's title-visible.
  return hdy_view_switcher_bar_get_reveal(HDY_VIEW_SWITCHER_BAR(switcherBar_->gobj()));
}

}  // namespace quorix::view
