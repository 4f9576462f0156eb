/*
 * Encodes values into a tagged binary form and decodes them back, with a process-wide registry of
 * record adapters for types beyond the built-in ones. BinaryWriter puts a tag byte before each
 * value, then varint lengths or counts, and nests lists, maps and records by writing their
 * elements in turn. BinaryReader walks the same bytes with a position and a nesting depth,
 * throwing DecodeError on anything it cannot read. Records carry a one-byte type id after their
 * tag, and the adapter found for that id writes or reads the body.
 */
#include "tessel/store/value_codec.h"

#include <array>
#include <bit>
#include <cstring>
#include <mutex>
#include <optional>

namespace tessel::store {
namespace {

// Nesting deeper than this is damage, not data; it would otherwise exhaust the stack.
constexpr int kMaxDepth = 200;

// Adapters indexed by type id: storage owns the copies and byId points into it, and an element of
// a std::array never moves, so those pointers stay valid for the life of the process.
struct Registry {
  std::mutex mutex;
  std::array<const RecordAdapter*, 256> byId{};
  std::array<std::optional<RecordAdapter>, 256> storage{};
};

Registry& registry() {
  static Registry instance;
  return instance;
}

// The body of a date-time record is one integer value, tag included.
Value readDateTimeRecord(BinaryReader& in) { return Value(DateTime{in.readInt()}); }

void writeDateTimeRecord(const Value& value, BinaryWriter& out) {
  out.writeInt(value.as<DateTime>().micros);
}

}  // namespace

void RecordAdapters::add(const RecordAdapter& adapter) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // An id is never reassigned: registering the same type again keeps the first adapter and its
  // functions, while a different type throws.
  if (const RecordAdapter* taken = r.byId[adapter.typeId]) {
    if (taken->type == adapter.type) return;
    throw Error("Record type id " + std::to_string(adapter.typeId) + " is already taken");
  }
  r.storage[adapter.typeId] = adapter;
  r.byId[adapter.typeId] = &*r.storage[adapter.typeId];
}

const RecordAdapter* RecordAdapters::byId(uint8_t typeId) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.byId[typeId];
}

// Scans all 256 slots, so with one type under several ids the lowest id wins.
const RecordAdapter* RecordAdapters::byType(std::type_index type) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (const RecordAdapter* adapter : r.byId) {
    if (adapter && adapter->type == type) return adapter;
  }
  return nullptr;
}

const RecordAdapter& dateTimeAdapter() {
  static const RecordAdapter adapter{kDateTimeTypeId, typeid(DateTime), &writeDateTimeRecord,
                                     &readDateTimeRecord};
  return adapter;
}

// Seven bits per byte, lowest group first, with the high bit set on every byte but the last; 300
// becomes 0xAC 0x02.
void BinaryWriter::writeVarint(uint64_t value) {
  while (value >= 0x80) {
    writeByte(static_cast<uint8_t>(value) | 0x80);
    value >>= 7;
  }
  writeByte(static_cast<uint8_t>(value));
}

// -1 becomes 1, 1 becomes 2 and -2 becomes 3; readInt undoes this.
void BinaryWriter::writeInt(int64_t value) {
  tag(Tag::integer);
  // Zig-zag, so small negative numbers stay short.
  writeVarint((static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
}

// The bits go out lowest byte first whatever the host's byte order, matching the reader's loop.
void BinaryWriter::writeDouble(double value) {
  tag(Tag::real);
  const auto bits = std::bit_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) writeByte(static_cast<uint8_t>(bits >> (8 * i)));
}

void BinaryWriter::writeText(std::string_view value) {
  tag(Tag::text);
  writeVarint(value.size());
  out_.append(value);
}

void BinaryWriter::beginList(size_t count) {
  tag(Tag::list);
  writeVarint(count);
}

void BinaryWriter::beginMap(size_t count) {
  tag(Tag::map);
  writeVarint(count);
}

void BinaryWriter::beginRecord(uint8_t typeId) {
  tag(Tag::record);
  writeByte(typeId);
}

void BinaryWriter::writeDateTime(DateTime value) {
  beginRecord(kDateTimeTypeId);
  writeInt(value.micros);
}

void BinaryWriter::writeValue(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
      writeNull();
      break;
    case Value::Kind::boolean:
      writeBool(value.as<bool>());
      break;
    case Value::Kind::integer:
      writeInt(value.as<int64_t>());
      break;
    case Value::Kind::real:
      writeDouble(value.as<double>());
      break;
    case Value::Kind::text:
      writeText(value.as<std::string>());
      break;
    case Value::Kind::list:
      beginList(value.as<List>().size());
      for (const Value& element : value.as<List>()) writeValue(element);
      break;
    case Value::Kind::map:
      beginMap(value.as<Map>().size());
      for (const auto& [key, element] : value.as<Map>()) {
        writeText(key);
        writeValue(element);
      }
      break;
    case Value::Kind::dateTime:
      writeDateTime(value.as<DateTime>());
      break;
    // The registered adapter must match both the id and the C++ type the record claims, and the
    // header is written only after that check, so a failed lookup leaves no partial record.
    case Value::Kind::record: {
      const Record& record = value.as<Record>();
      const RecordAdapter* adapter = RecordAdapters::byId(record.typeId);
      if (!adapter || adapter->type != record.type) {
        throw Error("No adapter for record type " + std::to_string(record.typeId));
      }
      beginRecord(record.typeId);
      adapter->write(value, *this);
      break;
    }
  }
}

void BinaryReader::throwUnknownTag(uint8_t byte) {
  throw DecodeError("Unknown value tag " + std::to_string(byte));
}

void BinaryReader::fail(const char* problem) { throw DecodeError(problem); }

Value BinaryReader::readValue() {
  // Leave undoes the increment on every exit, a throw from a nested read included, so depth_
  // counts only the values currently open.
  if (++depth_ > kMaxDepth) throw DecodeError("Values nested too deeply");
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{depth_};
  switch (readTag()) {
    case Tag::null:
      return Value();
    case Tag::falseValue:
      return Value(false);
    case Tag::trueValue:
      return Value(true);
    case Tag::integer: {
      // readInt checks the tag itself, so the position steps back onto the tag byte just consumed.
      --pos_;
      return Value(readInt());
    }
    case Tag::real: {
      uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(readByte()) << (8 * i);
      return Value(std::bit_cast<double>(bits));
    }
    case Tag::text:
      return Value(std::string(take(readVarint())));
    case Tag::list: {
      const uint64_t count = readVarint();
      // Each element needs at least its tag byte, so a larger count cannot be real; the check also
      // keeps reserve from allocating for a forged count.
      if (count > in_.size() - pos_) throw DecodeError("List longer than its data");
      List list;
      list.reserve(count);
      for (uint64_t i = 0; i < count; ++i) list.push_back(readValue());
      return Value(std::move(list));
    }
    case Tag::map: {
      const uint64_t count = readVarint();
      if (count > in_.size() - pos_) throw DecodeError("Map longer than its data");
      Map map;
      map.reserve(count);
      for (uint64_t i = 0; i < count; ++i) {
        // Keys are read as text values, as writeValue writes them.
        std::string key = readText();
        map.emplace_back(std::move(key), readValue());
      }
      return Value(std::move(map));
    }
    case Tag::record: {
      const uint8_t typeId = readByte();
      const RecordAdapter* adapter =
          typeId == kDateTimeTypeId ? &dateTimeAdapter() : RecordAdapters::byId(typeId);
      if (!adapter) throw DecodeError("No decoder for record type " + std::to_string(typeId));
      return adapter->read(*this);
    }
  }
  throw DecodeError("Unknown value tag");
}

// A full decode whose result is dropped, so a nested record without an adapter throws here too.
void BinaryReader::skipValue() { readValue(); }

void BinaryReader::throwWrongRecord(uint8_t typeId) {
  throw DecodeError("Expected a record of type " + std::to_string(typeId));
}

std::string encodeValue(const Value& value) {
  BinaryWriter writer;
  writer.writeValue(value);
  return writer.take();
}

Value decodeValue(std::string_view bytes) {
  BinaryReader reader(bytes);
  Value value = reader.readValue();
  // The one value must fill the input.
  if (!reader.atEnd()) throw DecodeError("Trailing bytes after a value");
  return value;
}

}  // namespace tessel::store
