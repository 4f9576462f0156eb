/*
 * Turns an image address into a local file. Fetched or asset bytes are written to a temporary file
 * named by their MD5 sum, and an existing local path is returned unchanged.
 */
#include "tessel/backend/img_data.h"

#include <filesystem>

#include "tessel/async/worker.h"
#include "tessel/backend/user_api.h"
#include "tessel/error/error.h"
#include "tessel/http/http_client.h"
#include "tessel/utils/file_bytes.h"
#include "tessel/utils/paths.h"
#include "tessel/utils/strings.h"
#include "tessel/utils/uint8_list_x.h"

namespace tessel::backend {

Task<std::string> getImgData(std::string address) {
  std::string bytes;
  // Matches any address starting with "http", so https as well; a status outside 2xx fails with
  // the address and the code.
  if (address.starts_with("http")) {
    const http::Response response =
        co_await http::myDio().send({.url = address, .headers = UserApi::authHeadersFor(address)});
    if (response.status < 200 || response.status >= 300) {
      throw Error("Failed to fetch " + address + ": HTTP " + std::to_string(response.status));
    }
    bytes = response.body;
  } else if (address.starts_with("assets")) {
    bytes = readAssetBytes(address);
  } else {
    // A missing file fails here with the system's error.
    if (!std::filesystem::exists(address)) readFileBytes(address);
    co_return address;
  }
  const std::string path =
      joinPath(Paths::temp(), "quorix_temp_" + co_await Uint8ListX::md5Sum(bytes) + ".jpg");
  auto write = [path, bytes = std::move(bytes)] { writeFileBytes(path, bytes); };
  co_await onWorker(std::move(write));
  co_return path;
}

}  // namespace tessel::backend
