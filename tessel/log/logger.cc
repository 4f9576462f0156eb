/*
 * Runs a single root for all loggers, made of one level threshold and a list of listeners keyed by
 * increasing ids. A Logger builds a Record and hands it to each listener when its level reaches
 * the threshold. onRecord adds a listener and returns a Subscription whose destruction removes it
 * again by id.
 */
#include "tessel/log/logger.h"

#include <utility>
#include <vector>

#include "tessel/error/error.h"

namespace tessel::log {

const Level Level::all{"ALL", 0};
const Level Level::finest{"FINEST", 300};
const Level Level::finer{"FINER", 400};
const Level Level::fine{"FINE", 500};
const Level Level::config{"CONFIG", 700};
const Level Level::info{"INFO", 800};
const Level Level::warning{"WARNING", 900};
const Level Level::severe{"SEVERE", 1000};
const Level Level::shout{"SHOUT", 1200};
const Level Level::off{"OFF", 2000};

namespace {

struct Root {
  Level level = Level::info;
  // Ids start at 1 because 0 marks a Subscription that holds nothing.
  int nextId = 1;
  std::vector<std::pair<int, RecordListener>> listeners;
};

Root& root() {
  static Root instance;
  return instance;
}

}  // namespace

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    // Moving the old id into a temporary removes that listener when the temporary is destroyed,
    // before the new id is taken.
    Subscription dropped(std::move(*this));
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

Subscription::~Subscription() {
  if (!id_) return;
  auto& listeners = root().listeners;
  std::erase_if(listeners, [this](const auto& entry) { return entry.first == id_; });
}

void Logger::log(const Level& level, std::string message, std::optional<std::string> error,
                 std::optional<std::string> stackTrace) const {
  // The threshold is numeric: with the root at info (800), fine (500) is dropped and warning (900)
  // passes.
  if (level.value < root().level.value) return;
  const Record record{level,
                      name_,
                      std::move(message),
                      std::move(error),
                      std::move(stackTrace),
                      std::chrono::system_clock::now()};
  // A copy, so a listener may unsubscribe while the record is delivered.
  const auto listeners = root().listeners;
  for (const auto& [id, listener] : listeners) listener(record);
}

void Logger::warning(std::string message, const std::exception_ptr& error) const {
  ErrorReport report = describe(error);
  // An empty stack trace is passed on as none.
  log(Level::warning, std::move(message), std::move(report.text),
      report.stackTrace.empty() ? std::nullopt : std::optional(std::move(report.stackTrace)));
}

void Logger::setRootLevel(const Level& level) { root().level = level; }

Subscription Logger::onRecord(RecordListener listener) {
  Root& state = root();
  const int id = state.nextId++;
  state.listeners.emplace_back(id, std::move(listener));
  return Subscription(id);
}

}  // namespace tessel::log

namespace tessel {

const log::Logger& Loggers::app() {
  static const log::Logger instance("App");
  return instance;
}

}  // namespace tessel
