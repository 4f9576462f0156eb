#pragma once

#include <array>
#include <optional>
#include <string>

namespace quorix::view {

// The settings screen's tabs, in their order.
enum class SettingsTab { app, profile, tool, bak, res, about };

inline constexpr std::array<SettingsTab, 6> allSettingsTabs = {
    SettingsTab::app, SettingsTab::profile, SettingsTab::tool,
    SettingsTab::bak, SettingsTab::res,     SettingsTab::about};

// What the settings screen opens on; without it, the app tab.
struct SettingsPageArgs {
  SettingsTab tab = SettingsTab::app;
};

// The tab a link's settings page name ("setting", "res", "about", "backup") stands for.
std::optional<SettingsTab> tabOfLinkPage(std::string_view page);

// The tab's title in the current language, its name among the screen's pages, its icon.
std::string titleOf(SettingsTab tab);
const char* nameOf(SettingsTab tab);
const char* iconOf(SettingsTab tab);

}  // namespace quorix::view
