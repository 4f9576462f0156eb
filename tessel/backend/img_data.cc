#include "tessel/backend/img_data.h"

#include <gio/gio.h>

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
namespace {

std::string assetBytes(const std::string& address) {
  GError* error = nullptr;
  GBytes* data =
      g_resources_lookup_data(("/" + address).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
  throwIfError(error);
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(data, &size));
  std::string copy(bytes, size);
  g_bytes_unref(data);
  return copy;
}

}  // namespace

Task<std::string> getImgData(std::string address) {
  std::string bytes;
  if (address.starts_with("http")) {
    http::Headers headers;
    if (address.starts_with(UserApi::baseUrl())) headers = UserApi::authHeaders();
    const http::Response response =
        co_await http::myDio().send({.url = address, .headers = std::move(headers)});
    if (response.status < 200 || response.status >= 300) {
      throw Error("Failed to fetch " + address + ": HTTP " + std::to_string(response.status));
    }
    bytes = response.body;
  } else if (address.starts_with("assets")) {
    bytes = assetBytes(address);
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
