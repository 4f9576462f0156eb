/*
 * Builds and removes a picked attachment: fromBytes awaits the local save and, when canUpload
 * allows, an upload whose first address becomes remote. delete_ removes the remote copy first,
 * then the local file on a worker.
 */
#include "quorix_app/core/home/file_picked.h"

#include <filesystem>

#include "quorix_app/data/store/stores.h"
#include "tessel/async/worker.h"
#include "tessel/backend/file_api.h"
#include "tessel/backend/user_api.h"
#include "tessel/utils/uint8_list_x.h"

namespace quorix::home {

tessel::Task<FilePicked> FilePicked::fromBytes(std::string bytes) {
  FilePicked picked{.local = co_await tessel::Uint8ListX::save(std::move(bytes))};
  if (canUpload()) {
    const auto addresses = co_await tessel::backend::FileApi::upload({picked.local});
    // An upload that returns no address leaves remote empty.
    if (!addresses.empty()) picked.remote = addresses.front();
  }
  co_return picked;
}

bool FilePicked::canUpload() {
  return store::Stores::setting().usePhotograph().fetch() && tessel::backend::UserApi::loggedIn();
}

tessel::Task<void> FilePicked::delete_() const {
  if (remote) co_await tessel::backend::FileApi::delete_({*remote});
  auto removeLocal = [path = local] {
    std::error_code ignored;
    // A removal failure is ignored through the error_code.
    std::filesystem::remove(path, ignored);
  };
  co_await tessel::onWorker(std::move(removeLocal));
}

std::string FilePicked::toString() const {
  // A missing remote prints as "null".
  return "_FilePicked(local: " + local + ", remote: " + remote.value_or("null") + ")";
}

}  // namespace quorix::home
