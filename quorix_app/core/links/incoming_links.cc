#include "quorix_app/core/links/incoming_links.h"

#include "tessel/log/logger.h"
#include "tessel/platform/app_signals.h"
#include "tessel/platform/ports.h"
#include "tessel/utils/strings.h"

namespace quorix::links {

void listenForIncomingLinks() {
  using tessel::platform::AppSignal;
  tessel::platform::Ports::get<tessel::platform::AppSignals>().listen([](const AppSignal& signal) {
    const std::string list = "[" + tessel::join(signal.arguments, ", ") + "]";
    tessel::Loggers::app().info(signal.kind == AppSignal::Kind::commandLine
                                    ? "Received command line: " + list
                                    : "Received links: " + list);
  });
}

}  // namespace quorix::links
