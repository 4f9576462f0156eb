#pragma once

#include "tessel/platform/app_signals.h"

namespace quorix::links {

// Registers the app's link handler and starts handing the links that reach the running app
// (its own command line first) to every handler, with the home screen as their context.
// Later calls change nothing.
void listenForIncomingLinks();

// Hands the links of one signal to the handlers. A command line's arguments count only when
// they are links of the app's or the account service's scheme; every argument of an "open"
// request is a link, and one that cannot be read is reported.
void onAppSignal(const tessel::platform::AppSignal& signal);

}  // namespace quorix::links
