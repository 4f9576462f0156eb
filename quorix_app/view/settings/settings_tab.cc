/*
 * Maps each settings tab to its localized title, its page name in the settings stack and its icon,
 * and maps link page names to tabs. Names and icons come from one table indexed by the enum value,
 * so its rows must follow the enum's order.
 */
#include "quorix_app/view/settings/settings_tab.h"

#include "quorix_app/l10n/l10n.h"
#include "tessel/l10n/lib_l10n.h"

namespace quorix::view {

std::string titleOf(SettingsTab tab) {
  const auto& lib = tessel::l10n::LibL10n::current();
  switch (tab) {
    case SettingsTab::app:
      return lib.app();
    case SettingsTab::profile:
      return l10n::l10n.profile();
    case SettingsTab::tool:
      return l10n::l10n.tool();
    case SettingsTab::bak:
      return lib.backup();
    case SettingsTab::res:
      return l10n::l10n.res();
    case SettingsTab::about:
      return lib.about();
  }
  // Reached only for a value outside the enum.
  return "";
}

namespace {

// Each tab's name among the screen's pages and its icon, in the tabs' order.
struct TabNames {
  const char* name;
  const char* icon;
};
// Its size is tied to allSettingsTabs, and row i must belong to enum value i. For example,
// SettingsTab::res is 4, giving "res" and "folder-symbolic".
constexpr std::array<TabNames, allSettingsTabs.size()> tabNames = {{
    {"app", "preferences-system-symbolic"},
    {"profile", "avatar-default-symbolic"},
    {"tool", "applications-engineering-symbolic"},
    {"bak", "document-save-symbolic"},
    {"res", "folder-symbolic"},
    {"about", "help-about-symbolic"},
}};

}  // namespace

const char* nameOf(SettingsTab tab) { return tabNames[static_cast<size_t>(tab)].name; }

std::optional<SettingsTab> tabOfLinkPage(std::string_view page) {
  if (page == "setting") return SettingsTab::app;
  // The link name "backup" stands for the tab whose page name is "bak".
  if (page == "backup") return SettingsTab::bak;
  if (page == "res") return SettingsTab::res;
  if (page == "about") return SettingsTab::about;
  // Only four link names are known; "profile", "tool" and any other name give no tab.
  return std::nullopt;
}

const char* iconOf(SettingsTab tab) { return tabNames[static_cast<size_t>(tab)].icon; }

}  // namespace quorix::view
