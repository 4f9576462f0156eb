/*
 * Hands the links that reach the running app to the deep-link handlers. listenForIncomingLinks
 * registers the app's handler once and subscribes onAppSignal. onAppSignal logs each signal's
 * arguments with their queries cut off, then parses and processes each one with the home screen's
 * UI port as context. A link that fails to parse or process is logged as a warning and, when there
 * is a screen, also shown in an alert.
 */
#include "quorix_app/core/links/incoming_links.h"

#include <utility>
#include <vector>

#include "build_settings.h"
#include "quorix_app/core/home/home_state.h"
#include "quorix_app/core/links/app_link.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/app_link/deep_links.h"
#include "tessel/async/spawn.h"
#include "tessel/log/logger.h"
#include "tessel/platform/ports.h"
#include "tessel/utils/strings.h"

namespace quorix::links {
namespace {

using tessel::app_link::DeepLinks;
using tessel::app_link::Link;
using tessel::platform::AppSignal;

bool isOurs(const std::string& argument) {
  for (const std::string& scheme :
       {std::string(build_settings::linkScheme), DeepLinks::accountScheme()}) {
    // The colon is part of the match, so a scheme that merely begins with one of these two does
    // not count.
    if (argument.starts_with(scheme + ":")) return true;
  }
  return false;
}

void reportInvalid(const std::string& error) {
  const std::string text = l10n::l10n.invalidLinkFmt(error);
  tessel::Loggers::app().warning(text);
  // Without a screen the warning goes only to the log.
  if (home::UiPort* screen = home::home().ui) {
    tessel::spawn(screen->alert(l10n::l10n.attention(), text));
  }
}

// A link's query may carry an API key or a sign-in code, so the log shows only where it led.
std::string loggable(const std::string& argument) {
  const size_t query = argument.find('?');
  // For example "x:/open?key=abc" is logged as "x:/open?…"; an argument without "?" is logged
  // whole.
  return query == std::string::npos ? argument : argument.substr(0, query) + "?…";
}

}  // namespace

void onAppSignal(const AppSignal& signal) {
  std::vector<std::string> shown;
  for (const std::string& argument : signal.arguments) shown.push_back(loggable(argument));
  const std::string list = "[" + tessel::join(shown, ", ") + "]";
  tessel::Loggers::app().info(signal.kind == AppSignal::Kind::commandLine
                                  ? "Received command line: " + list
                                  : "Received links: " + list);
  for (const std::string& argument : signal.arguments) {
    if (signal.kind == AppSignal::Kind::commandLine && !isOurs(argument)) continue;
    try {
      DeepLinks::process(Link::parse(argument), home::home().ui);
    } catch (const tessel::Error& error) {
      reportInvalid(error.what());
    }
  }
}

void listenForIncomingLinks() {
  static bool listening = false;
  // std::exchange hands back the old value, so only the first call registers and subscribes.
  if (std::exchange(listening, true)) return;
  registerAppLinks();
  tessel::platform::Ports::get<tessel::platform::AppSignals>().listen(&onAppSignal);
}

}  // namespace quorix::links
