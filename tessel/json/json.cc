/*
 * Converts between JSON text and store::Value. parse uses simdjson's DOM parser, and convert walks
 * the element tree recursively into a value. Object members are appended in document order, and
 * repeated keys are kept as separate entries. write walks a value recursively into compact text.
 * It shares appendString with TextSink for quoting strings and object keys.
 */
#include "tessel/json/json.h"

#include <simdjson.h>

#include <charconv>
#include <cmath>

namespace tessel::json {
namespace {

using store::List;
using store::Map;
using store::Value;

Value convert(simdjson::dom::element element) {
  switch (element.type()) {
    case simdjson::dom::element_type::ARRAY: {
      simdjson::dom::array array;
      // An element that cannot be read as an array becomes null.
      if (element.get_array().get(array)) return Value();
      List list;
      for (simdjson::dom::element item : array) list.push_back(convert(item));
      return Value(std::move(list));
    }
    case simdjson::dom::element_type::OBJECT: {
      simdjson::dom::object object;
      if (element.get_object().get(object)) return Value();
      Map map;
      // Members are appended rather than looked up, so order is kept and duplicate keys both stay.
      for (auto field : object) map.emplace_back(std::string(field.key), convert(field.value));
      return Value(std::move(map));
    }
    case simdjson::dom::element_type::INT64:
      return Value(element.get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64:
      // An unsigned value too large for int64 becomes a double, so 18446744073709551615 loses its
      // exact value.
      return Value(static_cast<double>(element.get_uint64().value_unsafe()));
    case simdjson::dom::element_type::DOUBLE:
      return Value(element.get_double().value_unsafe());
    case simdjson::dom::element_type::STRING:
      return Value(std::string(element.get_string().value_unsafe()));
    case simdjson::dom::element_type::BOOL:
      return Value(element.get_bool().value_unsafe());
    case simdjson::dom::element_type::NULL_VALUE:
      return Value();
  }
  return Value();
}

void appendEscaped(std::string& out, char c) {
  static constexpr char hex[] = "0123456789abcdef";
  switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    default:
      out += "\\u00";
      out.push_back(hex[(c >> 4) & 0xf]);
      out.push_back(hex[c & 0xf]);
  }
}

}  // namespace

void appendString(std::string& out, std::string_view text) {
  out.push_back('"');
  // Runs of characters that need no escape, most of any text, are appended whole.
  size_t run = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    // Bytes of 0x80 and above pass untouched, so UTF-8 text is copied as it is.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // The pending run is flushed before the escape. For a"b: at 1 it appends "a", then \", and run
    // becomes 2. The final append adds "b".
    out.append(text, run, at - run);
    appendEscaped(out, text[at]);
    run = at + 1;
  }
  out.append(text, run);
  out.push_back('"');
}

namespace {

void writeValue(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
      out += "null";
      break;
    case Value::Kind::boolean:
      out += value.as<bool>() ? "true" : "false";
      break;
    case Value::Kind::integer:
      out += std::to_string(value.as<int64_t>());
      break;
    case Value::Kind::real: {
      const double number = value.as<double>();
      // NaN and infinities have no JSON form and are written as null.
      if (!std::isfinite(number)) {
        out += "null";
        break;
      }
      char buffer[32];
      // to_chars without a format gives the shortest text that reads back the same, so 1.0 is
      // written as "1" and parses back as an integer.
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
      out.append(buffer, end);
      break;
    }
    case Value::Kind::text:
      appendString(out, value.as<std::string>());
      break;
    case Value::Kind::list: {
      out.push_back('[');
      bool first = true;
      for (const Value& element : value.as<List>()) {
        // exchange returns the old flag and clears it, so every element but the first gets a comma
        // before it.
        if (!std::exchange(first, false)) out.push_back(',');
        writeValue(out, element);
      }
      out.push_back(']');
      break;
    }
    case Value::Kind::map: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, element] : value.as<Map>()) {
        if (!std::exchange(first, false)) out.push_back(',');
        appendString(out, key);
        out.push_back(':');
        writeValue(out, element);
      }
      out.push_back('}');
      break;
    }
    case Value::Kind::dateTime:
    case Value::Kind::record:
      throw Error("Converting object to an encodable object failed: " + value.typeName());
  }
}

}  // namespace

Value parse(std::string_view text) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (const auto error = parser.parse(text.data(), text.size()).get(root)) {
    throw ParseError(std::string("Invalid JSON: ") + simdjson::error_message(error));
  }
  // convert copies everything out of the DOM, so the result does not depend on the parser, which
  // is destroyed on return.
  return convert(root);
}

std::string write(const Value& value) {
  std::string out;
  writeValue(out, value);
  return out;
}

}  // namespace tessel::json
