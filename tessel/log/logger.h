#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessel::log {

struct Level {
  std::string_view name;
  int value;

  static const Level all, finest, finer, fine, config, info, warning, severe, shout, off;
  friend bool operator==(const Level& a, const Level& b) { return a.value == b.value; }
};

struct Record {
  Level level;
  std::string loggerName;
  std::string message;
  std::optional<std::string> error;
  std::optional<std::string> stackTrace;
  std::chrono::system_clock::time_point time;
};

using RecordListener = std::function<void(const Record&)>;

// Ends a subscription to the root record stream when destroyed.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(int id) : id_(id) {}
  Subscription(Subscription&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  Subscription& operator=(Subscription&& other) noexcept;
  ~Subscription();

 private:
  int id_ = 0;
};

// A named logger. Every logger hands its records to the root, whose level decides what
// passes and whose subscribers receive every record that does.
class Logger {
 public:
  explicit Logger(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }

  void log(const Level& level, std::string message, std::optional<std::string> error = {},
           std::optional<std::string> stackTrace = {}) const;
  void info(std::string message) const { log(Level::info, std::move(message)); }
  void warning(std::string message) const { log(Level::warning, std::move(message)); }
  // A warning carrying a caught error's text and stack trace.
  void warning(std::string message, const std::exception_ptr& error) const;

  static void setRootLevel(const Level& level);
  [[nodiscard]] static Subscription onRecord(RecordListener listener);

 private:
  std::string name_;
};

}  // namespace tessel::log

namespace tessel {

// The loggers shared across the app.
struct Loggers {
  static const log::Logger& app();
};

}  // namespace tessel
