#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

namespace tessel::store {

// A point in time, in microseconds since the Unix epoch.
struct DateTime {
  int64_t micros = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// A value of a registered record type. Records are shared: every holder sees the same object.
struct Record {
  uint8_t typeId = 0;
  std::type_index type = typeid(void);
  std::shared_ptr<void> object;
  // Records compare by identity.
  friend bool operator==(const Record& a, const Record& b) { return a.object == b.object; }
};

class Value;
using List = std::vector<Value>;
// Text-keyed map that keeps the order its entries were added in.
using Map = std::vector<std::pair<std::string, Value>>;

// What a box stores: null, booleans, integers, floating-point numbers, texts, lists, maps,
// date-times and records.
class Value {
 public:
  enum class Kind { null, boolean, integer, real, text, list, map, dateTime, record };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool value) : data_(value) {}
  Value(int value) : data_(int64_t{value}) {}
  Value(int64_t value) : data_(value) {}
  Value(double value) : data_(value) {}
  Value(std::string value) : data_(std::move(value)) {}
  Value(std::string_view value) : data_(std::string(value)) {}
  Value(const char* value) : data_(std::string(value)) {}
  Value(List value) : data_(std::move(value)) {}
  Value(Map value) : data_(std::move(value)) {}
  Value(DateTime value) : data_(value) {}
  Value(Record value) : data_(std::move(value)) {}

  // A record value holding `object`; T must have a registered adapter.
  template <class T>
  static Value record(std::shared_ptr<T> object);

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool isNull() const { return kind() == Kind::null; }
  // The type's name as debug messages print it: "bool", "int", "String", "List", ...
  std::string typeName() const;

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(data_);
  }
  template <class T>
  const T& as() const {
    return std::get<T>(data_);
  }
  template <class T>
  const T* tryAs() const {
    return std::get_if<T>(&data_);
  }

  // The record's object when this value is a record of type T, else null.
  template <class T>
  std::shared_ptr<T> recordAs() const {
    const auto* held = std::get_if<Record>(&data_);
    if (!held || held->type != typeid(T)) return nullptr;
    return std::static_pointer_cast<T>(held->object);
  }

  // The entry `key` of a map value, or null when absent or not a map.
  const Value* find(std::string_view key) const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, List, Map, DateTime, Record>
      data_;
};

uint8_t recordTypeIdOf(std::type_index type);

template <class T>
Value Value::record(std::shared_ptr<T> object) {
  // Looked up once per type: records are made for every entry a box loads.
  static const uint8_t typeId = recordTypeIdOf(typeid(T));
  return Value(Record{typeId, typeid(T), std::move(object)});
}

}  // namespace tessel::store
