/*
 * Gives the iCloud storage a shared instance on systems without iCloud, whose upload and download
 * coroutines each throw an Error naming the path.
 */
#include "tessel/sync/icloud.h"

#include "tessel/error/error.h"

namespace tessel::sync {

ICloud& ICloud::shared() {
  static ICloud instance;
  return instance;
}

Task<void> ICloud::upload(std::string relativePath) {
  throw Error("iCloud is available on Apple systems only: cannot upload " + relativePath);
  co_return;
}

Task<void> ICloud::download(std::string relativePath) {
  throw Error("iCloud is available on Apple systems only: cannot download " + relativePath);
  co_return;
}

}  // namespace tessel::sync
