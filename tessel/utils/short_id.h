#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessel {

// A short, URL-safe id from a cryptographically secure source: 11 characters carrying 64
// random bits.
std::string shortId();

// Base64url text of `bytes`, padded with "=" to a multiple of four when `pad` is true.
std::string base64UrlEncode(std::string_view bytes, bool pad = true);
// The bytes of base64url text (padded or not); none when it is not valid base64url.
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace tessel
