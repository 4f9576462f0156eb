/*
 * Gives values their debug type names, looks up entries of map values, compares values and finds
 * the id a record type is registered under.
 */
#include "tessel/store/value.h"

#include "tessel/store/value_codec.h"

namespace tessel::store {

std::string Value::typeName() const {
  switch (kind()) {
    case Kind::null:
      return "Null";
    case Kind::boolean:
      return "bool";
    case Kind::integer:
      return "int";
    case Kind::real:
      return "double";
    case Kind::text:
      return "String";
    case Kind::list:
      return "List";
    case Kind::map:
      return "Map";
    case Kind::dateTime:
      return "DateTime";
    case Kind::record:
      // So id 3 prints as Record(3).
      return "Record(" + std::to_string(as<Record>().typeId) + ")";
  }
  return "Unknown";
}

const Value* Value::find(std::string_view key) const {
  const Map* map = tryAs<Map>();
  if (!map) return nullptr;
  // A linear scan in insertion order: with duplicate names the first entry wins.
  for (const auto& [name, value] : *map) {
    if (name == key) return &value;
  }
  return nullptr;
}

// Records are equal only when they share one object.
bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

uint8_t recordTypeIdOf(std::type_index type) {
  const RecordAdapter* adapter = RecordAdapters::byType(type);
  if (!adapter) throw Error(std::string("No adapter registered for ") + type.name());
  return adapter->typeId;
}

}  // namespace tessel::store
