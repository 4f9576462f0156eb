/*
 * Turns a base64 image data URL into a pending file under imageDir, named with a fresh short id
 * and given an extension from the MIME subtype.
 */
#include "quorix_app/core/import/data_url.h"

#include <algorithm>

#include "tessel/utils/short_id.h"
#include "tessel/utils/strings.h"

namespace quorix::import {

std::optional<PendingImage> decodeImageDataUrl(std::string_view url, const std::string& imageDir) {
  constexpr std::string_view scheme = "data:image/", encoding = ";base64,";
  if (!url.starts_with(scheme)) return std::nullopt;
  const size_t comma = url.find(encoding);
  if (comma == std::string_view::npos) return std::nullopt;
  // For example, "data:image/png;base64,..." gives the type "png".
  const std::string_view type = url.substr(scheme.size(), comma - scheme.size());
  // The type becomes part of a file name: only plain names such as "png" or "svg+xml" pass.
  const bool plainType = !type.empty() && std::all_of(type.begin(), type.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+';
  });
  if (!plainType) return std::nullopt;
  std::string body(url.substr(comma + encoding.size()));
  // The body is rewritten into the URL-safe alphabet so the URL-safe decoder can read standard
  // base64.
  std::replace(body.begin(), body.end(), '+', '-');
  std::replace(body.begin(), body.end(), '/', '_');
  std::optional<std::string> bytes = tessel::base64UrlDecode(body);
  // Empty bytes count as unreadable, the same as a failed decode.
  if (!bytes || bytes->empty()) return std::nullopt;
  // "jpeg" becomes "jpg" and "svg+xml" becomes "svg"; any other type is used as the extension
  // unchanged.
  const std::string extension = type == "jpeg"      ? "jpg"
                                : type == "svg+xml" ? "svg"
                                                    : std::string(type);
  std::optional<std::string> path =
      tessel::joinPlainName(imageDir, tessel::shortId() + "." + extension);
  if (!path) return std::nullopt;
  return PendingImage{std::move(*path), std::move(*bytes)};
}

}  // namespace quorix::import
