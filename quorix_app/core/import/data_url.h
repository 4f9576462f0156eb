#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quorix_app/core/import/import_report.h"

namespace quorix::import {

// Why a picture of an export was left out.
inline constexpr const char* unreadablePicture = "a picture that is not a readable data URL";

// A "data:image/<type>;base64,<bytes>" picture as a file of a new name under `imageDir`;
// none when the URL is not such a picture or its bytes do not decode.
std::optional<PendingImage> decodeImageDataUrl(std::string_view url, const std::string& imageDir);

}  // namespace quorix::import
