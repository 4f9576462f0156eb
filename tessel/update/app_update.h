#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tessel/async/task.h"
#include "tessel/node/v_node.h"
#include "tessel/store/value.h"
#include "tessel/update/cpu_arch.h"

namespace tessel::update {

enum class AppUpdateChan { stable, beta };
enum class AppUpdateLevel { nil, normal, recommended, forced };

std::string_view nameOf(AppUpdateChan chan);

// What the manifest says of this build: the latest build and how urgent moving to it is.
struct AppUpdateVer {
  int64_t latest = 0;
  AppUpdateLevel level = AppUpdateLevel::nil;
  friend bool operator==(const AppUpdateVer&, const AppUpdateVer&) = default;
};

// How the screen tells the user about a new build.
class UpdatePrompt {
 public:
  virtual ~UpdatePrompt() = default;
  // A floating message whose action is labelled `actionLabel`.
  virtual void showUpdateSnackBar(std::string text, std::string actionLabel,
                                  std::function<void()> onAction) = 0;
  // A dialog with `markdown` in a scrolling box and one action. It closes when tapped
  // outside or through its action, except in the forced form, which stays.
  virtual void showUpdateDialog(std::string title, std::string markdown, std::string actionLabel,
                                bool forced, std::function<void()> onAction) = 0;
};

// Reads the published update manifest and compares it with the running build.
class AppUpdate {
 public:
  struct Options {
    std::string manifestUrl;
    int64_t currentBuild = 0;
    std::string os = "linux";
    std::function<CpuArch()> arch = &cpu_arch::current;
  };

  // The checker of the running app, reading the manifest of the build settings.
  static AppUpdate& shared();

  explicit AppUpdate(Options options);

  // Whether the build names a manifest; a build without one is updated by its package
  // manager, and the app offers no checks.
  bool hasSource() const { return !options_.manifestUrl.empty(); }
  // Reads another manifest from now on, or none when `url` is empty.
  void setManifestUrl(std::string url) { options_.manifestUrl = std::move(url); }

  // Fetches and decodes the manifest, then recomputes the results for the channel.
  Task<void> fromUrl(std::string localeName);
  // Takes a manifest text as the server sends it, comment lines and all.
  void load(std::string_view manifestText, std::string localeName);

  AppUpdateChan chan() const { return chan_; }
  // Switches the channel and recomputes the results from the manifest already held.
  void setChan(AppUpdateChan chan);

  const std::optional<AppUpdateVer>& version() const { return version_; }
  const std::optional<std::string>& url() const { return url_; }
  const std::optional<std::string>& changelog() const { return changelog_; }

  // Runs a check and tells the user through `prompt`; the update action opens the download
  // address with the desktop's URL opener.
  Task<void> doUpdate(UpdatePrompt& prompt, std::string localeName);

  // The latest build of the last successful check.
  VNode<std::optional<int64_t>>& newestBuild() { return newestBuild_; }

  // The manifest text without its comment lines.
  static std::string stripComments(std::string_view text);

 private:
  void recompute();
  std::optional<AppUpdateVer> parseChan(AppUpdateChan chan) const;
  std::optional<AppUpdateVer> computeVersion();
  std::optional<std::string> computeUrl() const;
  std::optional<std::string> computeChangelog() const;
  std::string fillPlaceholders(std::string text) const;

  Options options_;
  AppUpdateChan chan_ = AppUpdateChan::stable;
  store::Value manifest_ = store::Map{};
  std::string localeName_;
  std::optional<AppUpdateVer> version_;
  std::optional<std::string> url_;
  std::optional<std::string> changelog_;
  VNode<std::optional<int64_t>> newestBuild_{std::nullopt};
};

// The app's check, with the foundation table's locale; nothing when the build names no
// update address, and a failed check is one line in the log.
struct AppUpdateIface {
  // Whether this build checks for updates itself; controls for checking are shown only then.
  static bool available() { return AppUpdate::shared().hasSource(); }
  static Task<void> doUpdate(UpdatePrompt& prompt);
  static VNode<std::optional<int64_t>>& newestBuild() { return AppUpdate::shared().newestBuild(); }
};

}  // namespace tessel::update
