/*
 * Turns a published JSON update manifest into results for the running build: the newest build with
 * its urgency, a download address and a numbered changelog. fromUrl fetches the text, and load
 * strips its comment lines, parses it and keeps it. recompute, which setChan also runs, then
 * derives version_, url_ and changelog_ from that manifest, the channel and the Options. doUpdate
 * runs a fresh check and picks a snack bar or a dialog by level, and AppUpdateIface sends the
 * app's check through the shared instance and logs its Error failures.
 */
#include "tessel/update/app_update.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "build_settings.h"
#include "tessel/async/spawn.h"
#include "tessel/error/error.h"
#include "tessel/http/http_client.h"
#include "tessel/json/json.h"
#include "tessel/l10n/lib_l10n.h"
#include "tessel/log/logger.h"
#include "tessel/platform/ports.h"
#include "tessel/platform/url_opener.h"
#include "tessel/utils/strings.h"

namespace tessel::update {
namespace {

using store::Map;
using store::Value;

// An explicit JSON null counts as absent, so a null key behaves like a missing one.
const Value* memberOf(const Value& object, std::string_view key) {
  const Value* member = object.find(key);
  return member && !member->isNull() ? member : nullptr;
}

const Value* firstMap(const Value& object, std::initializer_list<std::string> keys) {
  for (const std::string& key : keys) {
    const Value* member = object.find(key);
    if (member && member->is<Map>()) return member;
  }
  return nullptr;
}

// A missing or non-object container gives nullopt, and keys whose value is not a string are passed
// over, so a later key can still supply the text.
std::optional<std::string> firstText(const Value* object, const std::vector<std::string>& keys) {
  if (!object || !object->is<Map>()) return std::nullopt;
  for (const std::string& key : keys) {
    const Value* member = object->find(key);
    if (member && member->is<std::string>()) return member->as<std::string>();
  }
  return std::nullopt;
}

// Accepts only text that is one whole integer: "120" gives 120, while "120a", "+120" or an empty
// name give nullopt.
std::optional<int64_t> readInteger(std::string_view text) {
  int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// A present value of any other kind throws an Error naming the key, which parseChan catches.
std::optional<int64_t> optionalInteger(const Value& entry, std::string_view key) {
  const Value* member = memberOf(entry, key);
  if (!member) return std::nullopt;
  if (!member->is<int64_t>()) throw Error(std::string(key) + " is not an integer");
  return member->as<int64_t>();
}

// Resuming the search after the inserted value keeps a value that contains the placeholder from
// being replaced again without end.
void replaceAll(std::string& text, std::string_view placeholder, std::string_view value) {
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

std::string_view nameOf(AppUpdateChan chan) {
  return chan == AppUpdateChan::beta ? "beta" : "stable";
}

AppUpdate& AppUpdate::shared() {
  static AppUpdate instance({.manifestUrl = build_settings::updateManifestUrl,
                             .currentBuild = build_settings::buildNumber});
  return instance;
}

AppUpdate::AppUpdate(Options options) : options_(std::move(options)) {}

// Drops only lines whose first non-blank characters are "//". Blank lines and text after code on
// the same line stay, so "{\n  // note\n}" becomes "{\n}". The last line is examined even without
// a final newline.
std::string AppUpdate::stripComments(std::string_view text) {
  std::vector<std::string_view> kept;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    const std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const size_t first = line.find_first_not_of(" \t\r\f\v");
    if (first == std::string_view::npos || line.substr(first, 2) != "//") kept.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return join(kept, "\n");
}

Task<void> AppUpdate::fromUrl(std::string localeName) {
  const http::Response response = co_await http::myDio().send({.url = options_.manifestUrl});
  if (response.status < 200 || response.status >= 300) {
    throw Error("Update manifest: HTTP " + std::to_string(response.status));
  }
  load(response.body, std::move(localeName));
}

// A top-level value that is not an object throws before manifest_ is replaced, so the earlier
// manifest and results stay.
void AppUpdate::load(std::string_view manifestText, std::string localeName) {
  Value manifest = json::parse(stripComments(manifestText));
  if (!manifest.is<Map>()) throw Error("The update manifest is not a JSON object");
  manifest_ = std::move(manifest);
  localeName_ = std::move(localeName);
  recompute();
}

void AppUpdate::setChan(AppUpdateChan chan) {
  chan_ = chan;
  recompute();
}

// computeVersion can switch chan_ to stable, and computeUrl reads chan_ and needs version_ for
// fillPlaceholders, so the version must come before the address. Because everything is cleared
// first, a throw from computeUrl leaves url_ empty rather than stale.
void AppUpdate::recompute() {
  version_.reset();
  url_.reset();
  changelog_.reset();
  changelog_ = computeChangelog();
  version_ = computeVersion();
  url_ = computeUrl();
}

// Called only after computeVersion has checked that "build" is an object. Entries are tried from
// the most to the least specific key, for example "linux-arm64", then "linux", then "default".
// options_.arch() runs outside the try, so a failed CPU probe propagates instead of being logged.
std::optional<AppUpdateVer> AppUpdate::parseChan(AppUpdateChan chan) const {
  const Value* channel = firstMap(*manifest_.find("build"), {std::string(nameOf(chan))});
  if (!channel) return std::nullopt;
  const std::string os = options_.os;
  const std::string osArch = os + "-" + std::string(nameOf(options_.arch()));
  const Value* entry = firstMap(*channel, {osArch, os, "default"});
  if (!entry) return std::nullopt;
  int64_t latest = 0;
  std::optional<int64_t> min, urgent;
  try {
    const Value* latestValue = memberOf(*entry, "latest");
    if (!latestValue || !latestValue->is<int64_t>()) throw Error("latest is not an integer");
    latest = latestValue->as<int64_t>();
    min = optionalInteger(*entry, "min");
    urgent = optionalInteger(*entry, "urgent");
  } catch (const Error&) {
    Loggers::app().warning("AppUpdateVer.fromJson failed", std::current_exception());
    return std::nullopt;
  }
  // Urgent is tested before min. With current 100, latest 120, urgent 105 and min 110 the level is
  // forced; at 107 it is recommended, at 112 normal, and at 120 or more nil.
  const int64_t current = options_.currentBuild;
  if (current >= latest) return AppUpdateVer{latest, AppUpdateLevel::nil};
  if (urgent && current < *urgent) return AppUpdateVer{latest, AppUpdateLevel::forced};
  if (min && current < *min) return AppUpdateVer{latest, AppUpdateLevel::recommended};
  return AppUpdateVer{latest, AppUpdateLevel::normal};
}

// Beta wins when stable has no entry or is not newer: beta 130 against stable 128 stays beta,
// while against stable 131 the stable entry is returned. With neither entry, chan_ still becomes
// stable and the result is nullopt.
std::optional<AppUpdateVer> AppUpdate::computeVersion() {
  const Value* build = manifest_.find("build");
  if (!build || !build->is<Map>()) return std::nullopt;
  if (chan_ == AppUpdateChan::stable) return parseChan(AppUpdateChan::stable);
  std::optional<AppUpdateVer> beta = parseChan(AppUpdateChan::beta);
  std::optional<AppUpdateVer> stable = parseChan(AppUpdateChan::stable);
  if (beta && (!stable || beta->latest >= stable->latest)) return beta;
  // A stable build newer than the beta ends the beta for this run; the saved choice stays.
  chan_ = AppUpdateChan::stable;
  return stable;
}

// For beta on linux arm64 the keys are "beta-linux-arm64", "linux-arm64", "beta-linux", "linux",
// "beta", "default", and each of the three objects picks its own first match. An override is used
// whole, with no placeholders filled. Otherwise a base is required, and only the suffix has its
// placeholders filled.
std::optional<std::string> AppUpdate::computeUrl() const {
  const Value* urls = manifest_.find("urls");
  if (!urls || !urls->is<Map>()) return std::nullopt;
  const std::string os = options_.os;
  const std::string chan(nameOf(chan_));
  const std::string osArch = os + "-" + std::string(nameOf(options_.arch()));
  const std::vector<std::string> keys = {
      chan + "-" + osArch, osArch, chan + "-" + os, os, chan, "default"};
  if (auto override = firstText(urls->find("overrides"), keys)) return override;
  std::optional<std::string> base = firstText(urls->find("base"), keys);
  if (!base) return std::nullopt;
  if (std::optional<std::string> suffix = firstText(urls->find("suffix"), keys)) {
    return *base + fillPlaceholders(std::move(*suffix));
  }
  return base;
}

// Throws when no version was found, for example when there is a suffix but no build entry for this
// platform, which makes load or setChan throw. With latest 131 on arm64, "app-{VERSION}-{ARCH}"
// becomes "app-131-arm64".
std::string AppUpdate::fillPlaceholders(std::string text) const {
  if (!version_) throw Error("No version for the update's download address");
  replaceAll(text, "{VERSION}", std::to_string(version_->latest));
  replaceAll(text, "{ARCH}", nameOf(options_.arch()));
  replaceAll(text, "{CHAN}", nameOf(chan_));
  return text;
}

// A missing or non-object "changelog" reads as empty and gives nullopt. Names that are not whole
// integers and builds at or below the current one are skipped, and non-string descriptions are
// written as JSON. With current 100 and a map yielding "99", "101", "102", the result is "1. "
// with 102's text, then "2. " with 101's.
std::optional<std::string> AppUpdate::computeChangelog() const {
  const Value* changelog = manifest_.find("changelog");
  const Value empty = Map{};
  const Value& all = changelog && changelog->is<Map>() ? *changelog : empty;
  const Value* entries = firstMap(all, {localeName_, "default"});
  if (!entries) return std::nullopt;
  std::vector<std::string> newer;
  for (const auto& [name, description] : entries->as<Map>()) {
    const std::optional<int64_t> build = readInteger(name);
    if (!build || *build <= options_.currentBuild) continue;
    newer.push_back(description.is<std::string>() ? description.as<std::string>()
                                                  : json::write(description));
  }
  std::reverse(newer.begin(), newer.end());
  std::vector<std::string> lines;
  for (size_t i = 0; i < newer.size(); ++i) {
    lines.push_back(std::to_string(i + 1) + ". " + newer[i]);
  }
  return join(lines, "\n");
}

// Errors from fromUrl reach the caller. newestBuild_ is set whenever a version exists, even one
// that is not newer than the running build.
Task<void> AppUpdate::doUpdate(UpdatePrompt& prompt, std::string localeName) {
  co_await fromUrl(std::move(localeName));
  const log::Logger& logger = Loggers::app();
  if (!version_) {
    logger.warning("Update not available on Linux");
    co_return;
  }
  const int64_t latest = version_->latest;
  newestBuild_.setValue(latest);
  if (latest <= options_.currentBuild) {
    logger.info("Update ignored: " + std::to_string(options_.currentBuild) +
                " >= " + std::to_string(latest));
    co_return;
  }
  logger.info("Update available: " + std::to_string(latest));
  if (!url_) {
    logger.warning("Update file not available: null");
    co_return;
  }
  const std::string title = "v1.0." + std::to_string(latest);
  const std::string text = changelog_ && !changelog_->empty() ? *changelog_ : "~";
  const std::string label = l10n::LibL10n::current().update();
  // The lambda copies the address, so a later recompute does not change what an already shown
  // prompt opens. The open is spawned, not awaited.
  auto openDownload = [url = *url_] {
    spawn(platform::Ports::get<platform::UrlOpener>().openUrl(url));
  };
  switch (version_->level) {
    case AppUpdateLevel::nil:
      break;
    case AppUpdateLevel::normal:
      // prompt is captured by reference, so it must outlive the snack bar; the snack bar's action
      // opens the dialog in its dismissable form.
      prompt.showUpdateSnackBar(title, label, [&prompt, title, text, label, openDownload] {
        prompt.showUpdateDialog(title, text, label, false, openDownload);
      });
      break;
    case AppUpdateLevel::recommended:
    case AppUpdateLevel::forced:
      // Only the forced level passes true, which keeps the dialog open.
      prompt.showUpdateDialog(title, text, label, version_->level == AppUpdateLevel::forced,
                              openDownload);
      break;
  }
}

Task<void> AppUpdateIface::doUpdate(UpdatePrompt& prompt) {
  // A build without an update address has nobody to ask.
  if (!available()) co_return;
  try {
    co_await AppUpdate::shared().doUpdate(prompt,
                                          std::string(l10n::LibL10n::current().localeName()));
  } catch (const Error& error) {
    // Offline, or the host is down: nothing the person can act on.
    Loggers::app().warning("Update check failed: " + error.message());
  }
}

}  // namespace tessel::update
