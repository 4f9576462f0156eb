#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "tessel/async/task.h"
#include "tessel/log/print.h"
#include "tessel/store/value.h"

namespace tessel::store {

// The small preferences store for values needed before the boxes open: text keys with
// integer, boolean and text values, kept in a file of its own that is replaced atomically.
class PrefStore {
 public:
  // Opens the store once; later calls do nothing.
  static Task<void> init();
  // Opens the store kept at `path` (tests and tools); reopens when `path` differs.
  static Task<void> init(std::string path);
  static bool isOpen();
  static std::string defaultPath();

  // The value when it is a T, else none.
  template <class T>
  static std::optional<T> get(const std::string& key) {
    const Value* value = find(key);
    if (value) {
      if (const T* held = value->tryAs<T>()) return *held;
    }
    dprint("PrefStore.get(\"" + key + "\") is: " + (value ? value->typeName() : "Null"));
    return std::nullopt;
  }
  // Stores integers and texts; refuses anything else with false. Completes once the file
  // holds the value.
  static Task<bool> set(std::string key, Value value);
  static Task<void> remove(std::string key);

 private:
  static const Value* find(const std::string& key);
  static Task<void> save();
  static Task<bool> confirm(Task<void> saved);
  static Task<void> runOnWorker(std::function<void()> job);
};

// A typed accessor for one preferences key.
template <class T>
class PrefProp {
 public:
  explicit PrefProp(std::string key) : key_(std::move(key)) {}
  std::optional<T> get() const { return PrefStore::get<T>(key_); }
  Task<bool> set(T value) { return PrefStore::set(key_, Value(std::move(value))); }

 private:
  std::string key_;
};

// The same with a default for a missing value.
template <class T>
class PrefPropDefault {
 public:
  PrefPropDefault(std::string key, T defaultValue)
      : key_(std::move(key)), default_(std::move(defaultValue)) {}
  T get() const { return PrefStore::get<T>(key_).value_or(default_); }
  Task<bool> set(T value) { return PrefStore::set(key_, Value(std::move(value))); }

 private:
  std::string key_;
  T default_;
};

}  // namespace tessel::store
