#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

#include "tessel/error/error.h"
#include "tessel/store/value.h"

namespace tessel::store {

class BinaryWriter;
class BinaryReader;

// Raised for bytes that do not decode: truncated, an unknown tag or record type, or a
// record whose required fields are missing or of the wrong type.
class DecodeError : public Error {
 public:
  using Error::Error;
};

// The tag byte in front of every encoded value.
enum class Tag : uint8_t {
  null = 0,
  falseValue = 1,
  trueValue = 2,
  integer = 3,
  real = 4,
  text = 5,
  list = 6,
  map = 7,
  record = 8,
};

// Encodes and decodes one record type. The body of a class record is a byte with the
// number of fields, then per field a byte with its index and the field's value.
struct RecordAdapter {
  uint8_t typeId;
  std::type_index type;
  void (*write)(const Value& value, BinaryWriter& out);
  Value (*read)(BinaryReader& in);
};

// The record types the codec knows, by type id. Registering the same adapter again is
// harmless; another type under a taken id is an error.
class RecordAdapters {
 public:
  static void add(const RecordAdapter& adapter);
  static const RecordAdapter* byId(uint8_t typeId);
  static const RecordAdapter* byType(std::type_index type);
};

// The date-time adapter: the microseconds since the epoch as an integer value.
const RecordAdapter& dateTimeAdapter();
inline constexpr uint8_t kDateTimeTypeId = 4;

class BinaryWriter {
 public:
  void writeValue(const Value& value);
  void writeNull() { tag(Tag::null); }
  void writeBool(bool value) { tag(value ? Tag::trueValue : Tag::falseValue); }
  void writeInt(int64_t value);
  void writeDouble(double value);
  void writeText(std::string_view value);
  void beginList(size_t count);
  void beginMap(size_t count);
  // A record's tag and type id; the body follows.
  void beginRecord(uint8_t typeId);
  void writeDateTime(DateTime value);
  void writeByte(uint8_t value) { out_.push_back(static_cast<char>(value)); }
  void writeVarint(uint64_t value);

  std::string& bytes() { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void tag(Tag value) { writeByte(static_cast<uint8_t>(value)); }
  std::string out_;
};

class BinaryReader {
 public:
  explicit BinaryReader(std::string_view bytes) : in_(bytes) {}

  Value readValue();
  void skipValue();
  // The small readers are inline: a box load calls them for every field of every entry.
  Tag peekTag() const {
    if (pos_ >= in_.size()) fail("Unexpected end of data");
    return static_cast<Tag>(in_[pos_]);
  }
  uint8_t readByte() {
    if (pos_ >= in_.size()) fail("Unexpected end of data");
    return static_cast<uint8_t>(in_[pos_++]);
  }
  uint64_t readVarint() {
    uint64_t result = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const uint8_t byte = readByte();
      result |= static_cast<uint64_t>(byte & 0x7f) << shift;
      if (!(byte & 0x80)) return result;
    }
    fail("Malformed length");
  }
  bool atEnd() const { return pos_ == in_.size(); }
  size_t position() const { return pos_; }
  // The bytes read since `start`, an earlier position().
  std::string_view readSince(size_t start) const { return in_.substr(start, pos_ - start); }

  // Skips `count` raw bytes.
  void bytes(size_t count) { take(count); }

  // Typed reads for record fields; each throws DecodeError on a value of another type.
  // The *OrNull forms also accept null and report it as false.
  std::string readText() { return std::string(readTextView()); }
  // A text read where it lies: valid as long as the bytes read from.
  std::string_view readTextView() {
    if (readTag() != Tag::text) fail("Expected a text");
    return take(readVarint());
  }
  bool readTextOrNull(std::string& into) {
    if (peekTag() == Tag::null) {
      ++pos_;
      return false;
    }
    into = readText();
    return true;
  }
  int64_t readInt() {
    if (readTag() != Tag::integer) fail("Expected an integer");
    const uint64_t raw = readVarint();
    return static_cast<int64_t>((raw >> 1) ^ (~(raw & 1) + 1));
  }
  bool readBoolOrNull(bool& into) {
    switch (readTag()) {
      case Tag::null:
        return false;
      case Tag::falseValue:
        into = false;
        return true;
      case Tag::trueValue:
        into = true;
        return true;
      default:
        fail("Expected a boolean");
    }
  }
  // A record header of the expected type id; false for null.
  bool readRecordHeaderOrNull(uint8_t typeId) {
    const Tag tag = readTag();
    if (tag == Tag::null) return false;
    if (tag != Tag::record || readByte() != typeId) throwWrongRecord(typeId);
    return true;
  }
  void readRecordHeader(uint8_t typeId) {
    if (!readRecordHeaderOrNull(typeId)) throwWrongRecord(typeId);
  }
  // A list header; false for null.
  bool readListHeaderOrNull(size_t& count) {
    const Tag tag = readTag();
    if (tag == Tag::null) return false;
    if (tag != Tag::list) fail("Expected a list");
    count = readVarint();
    if (count > in_.size() - pos_) fail("List longer than its data");
    return true;
  }
  DateTime readDateTime() {
    readRecordHeader(kDateTimeTypeId);
    return DateTime{readInt()};
  }

 private:
  Tag readTag() {
    const uint8_t byte = readByte();
    if (byte > static_cast<uint8_t>(Tag::record)) throwUnknownTag(byte);
    return static_cast<Tag>(byte);
  }
  std::string_view take(size_t count) {
    if (count > in_.size() - pos_) fail("Unexpected end of data");
    std::string_view part = in_.substr(pos_, count);
    pos_ += count;
    return part;
  }
  // Out of line, so that the small readers stay small enough to be inlined.
  [[noreturn]] static void fail(const char* problem);
  [[noreturn]] static void throwUnknownTag(uint8_t byte);
  [[noreturn]] static void throwWrongRecord(uint8_t typeId);
  std::string_view in_;
  size_t pos_ = 0;
  int depth_ = 0;
};

std::string encodeValue(const Value& value);
// Decodes exactly one value filling all of `bytes`.
Value decodeValue(std::string_view bytes);

}  // namespace tessel::store
