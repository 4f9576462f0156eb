/*
 * Unwraps the service's JSON envelope. decodeBody parses a reply, checkEnvelope rejects error
 * codes, and getRespData picks out a payload of the expected kind, which requireRespData insists
 * on.
 */
#include "tessel/backend/resp_data.h"

#include "tessel/error/error.h"
#include "tessel/json/json.h"

namespace tessel::backend {

using store::Map;
using store::Value;

void checkEnvelope(const Value& body) {
  if (!body.is<Map>()) {
    throw Error("Invalid response: " + body.typeName() + ", " +
                (body.is<std::string>() ? body.as<std::string>() : json::write(body)));
  }
  const Value* code = body.find("code");
  // A missing or null code counts as success, and otherwise only the integer 0 does; {"code": 401,
  // "msg": "denied"} fails with "Error: 401, denied".
  if (code && !code->isNull() && !(code->is<int64_t>() && code->as<int64_t>() == 0)) {
    const Value* msg = body.find("msg");
    const std::string message =
        !msg || msg->isNull()
            ? "Unknown error"
            : (msg->is<std::string>() ? msg->as<std::string>() : json::write(*msg));
    throw Error("Error: " + json::write(*code) + ", " + message);
  }
}

std::optional<Value> getRespData(const Value& body, Value::Kind kind) {
  checkEnvelope(body);
  const Value* data = body.find("data");
  if (!data || data->isNull()) return std::nullopt;
  if (data->kind() != kind) throw Error("Invalid data type: " + json::write(*data));
  return *data;
}

Value decodeBody(const http::Response& response) {
  try {
    return json::parse(response.body);
  } catch (const json::ParseError&) {
    // A reply that is not JSON becomes a text, which checkEnvelope then rejects as an invalid
    // response that quotes it.
    return Value(response.body);
  }
}

Value requireRespData(const http::Response& response, Value::Kind kind) {
  std::optional<Value> data = getRespData(decodeBody(response), kind);
  if (!data) throw Error("Invalid resp: " + response.body);
  return std::move(*data);
}

}  // namespace tessel::backend
