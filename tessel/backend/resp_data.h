#pragma once

#include <optional>
#include <string>

#include "tessel/http/http_client.h"
#include "tessel/store/value.h"

namespace tessel::backend {

// Fails on a body that is no object or whose code is not 0.
void checkEnvelope(const store::Value& body);

// The payload of the service's envelope {"code", "msg", "data"} when it is of `kind`, none
// when absent; fails on a body that is no object, a non-zero code or a payload of another
// kind.
std::optional<store::Value> getRespData(const store::Value& body, store::Value::Kind kind);

// The decoded body of a response; a body that is no JSON stays a text.
store::Value decodeBody(const http::Response& response);

// The payload a caller needs; fails with "Invalid resp: " and the body when there is none.
store::Value requireRespData(const http::Response& response, store::Value::Kind kind);

}  // namespace tessel::backend
