#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tessel/async/task.h"
#include "tessel/log/print.h"
#include "tessel/node/property.h"
#include "tessel/node/r_node.h"
#include "tessel/store/box.h"
#include "tessel/store/box_x.h"

namespace tessel::store {

// How a property's type is stored: `from` gives none for a value of another type.
template <class T>
struct ValueTraits;

template <>
struct ValueTraits<bool> {
  static std::optional<bool> from(const Value& value) {
    const bool* held = value.tryAs<bool>();
    return held ? std::optional<bool>(*held) : std::nullopt;
  }
  static Value to(bool value) { return Value(value); }
};

template <>
struct ValueTraits<int64_t> {
  static std::optional<int64_t> from(const Value& value) {
    const int64_t* held = value.tryAs<int64_t>();
    return held ? std::optional<int64_t>(*held) : std::nullopt;
  }
  static Value to(int64_t value) { return Value(value); }
};

template <>
struct ValueTraits<std::string> {
  static std::optional<std::string> from(const Value& value) {
    const std::string* held = value.tryAs<std::string>();
    return held ? std::optional<std::string>(*held) : std::nullopt;
  }
  static Value to(std::string value) { return Value(std::move(value)); }
};

// A list of T only when every element is a T.
template <class E>
struct ValueTraits<std::vector<E>> {
  static std::optional<std::vector<E>> from(const Value& value) {
    const List* list = value.tryAs<List>();
    if (!list) return std::nullopt;
    std::vector<E> out;
    out.reserve(list->size());
    for (const Value& element : *list) {
      auto typed = ValueTraits<E>::from(element);
      if (!typed) return std::nullopt;
      out.push_back(std::move(*typed));
    }
    return out;
  }
  static Value to(std::vector<E> values) {
    List list;
    list.reserve(values.size());
    for (E& element : values) list.push_back(ValueTraits<E>::to(std::move(element)));
    return Value(std::move(list));
  }
};

// A view of one key that others observe. It watches its box only while it has listeners.
template <class T>
class PropertyListenable {
 public:
  PropertyListenable(std::shared_ptr<Box> box, std::string key, T defaultValue)
      : box_(std::move(box)), key_(std::move(key)), default_(std::move(defaultValue)) {}
  PropertyListenable(const PropertyListenable&) = delete;
  PropertyListenable& operator=(const PropertyListenable&) = delete;

  T value() const {
    const Value* stored = box_->get(key_);
    if (stored && !stored->isNull()) {
      if (auto typed = ValueTraits<T>::from(*stored)) return std::move(*typed);
    }
    return default_;
  }

  // A listener added twice is called twice. Listeners must not add or remove listeners
  // while being notified.
  void addListener(RNode::Listener listener) {
    if (!watch_) {
      watch_ = box_->watch([this](const std::string& key) {
        if (key != key_) return;
        for (const auto& each : listeners_) (*each)();
      });
    }
    listeners_.push_back(std::move(listener));
  }

  void removeListener(const RNode::Listener& listener) {
    const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
    if (found != listeners_.end()) listeners_.erase(found);
    if (listeners_.empty()) watch_ = Box::Watch();
  }

  bool watching() const { return static_cast<bool>(watch_); }

 private:
  std::shared_ptr<Box> box_;
  std::string key_;
  T default_;
  std::vector<RNode::Listener> listeners_;
  Box::Watch watch_;
};

// One key of a box, typed, with a default. A stored value of another type reads as the
// default.
template <class T>
class StoreProperty : public Property<T> {
 public:
  StoreProperty(std::shared_ptr<Box> box, std::string key, T defaultValue,
                bool updateLastModified = true)
      : box_(std::move(box)),
        key_(std::move(key)),
        default_(std::move(defaultValue)),
        updateLastModified_(updateLastModified) {}

  const std::string& key() const { return key_; }

  T fetch() const {
    const Value* stored = box_->get(key_);
    if (!stored) return default_;
    if (auto typed = ValueTraits<T>::from(*stored)) return std::move(*typed);
    dprint("StoreProperty(\"" + key_ + "\") is: " + stored->typeName());
    return default_;
  }

  // The stamp goes first, then the value; the task completes when the value is on disk.
  Task<void> put(T value) {
    if (updateLastModified_) {
      Task<void> stamped = store::updateLastModified(*box_);
    }
    return box_->put(key_, ValueTraits<T>::to(std::move(value)));
  }

  std::unique_ptr<PropertyListenable<T>> listenable() const {
    return std::make_unique<PropertyListenable<T>>(box_, key_, default_);
  }

  T get() const override { return fetch(); }
  void set(T value) override { Task<void> written = put(std::move(value)); }

 private:
  std::shared_ptr<Box> box_;
  std::string key_;
  T default_;
  bool updateLastModified_;
};

// One list-valued key. A list holding one element of another type reads as the default.
// Writes always stamp the box.
template <class T>
class StoreListProperty {
 public:
  StoreListProperty(std::shared_ptr<Box> box, std::string key, std::vector<T> defaultValue)
      : box_(std::move(box)), key_(std::move(key)), default_(std::move(defaultValue)) {}

  std::vector<T> fetch() const {
    const Value* stored = box_->get(key_);
    if (!stored) return default_;
    if (!stored->is<List>()) {
      dprint("StoreListProperty(\"" + key_ + "\") is: " + stored->typeName());
      return default_;
    }
    auto typed = ValueTraits<std::vector<T>>::from(*stored);
    return typed ? std::move(*typed) : default_;
  }

  Task<void> put(std::vector<T> list) {
    Task<void> stamped = store::updateLastModified(*box_);
    return box_->put(key_, ValueTraits<std::vector<T>>::to(std::move(list)));
  }

 private:
  std::shared_ptr<Box> box_;
  std::string key_;
  std::vector<T> default_;
};

}  // namespace tessel::store
