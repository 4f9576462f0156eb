#pragma once

#include <string>
#include <vector>

#include "tessel/async/task.h"

namespace tessel::backend {

// The signed-in user's files on the service, addressed by the service's "/file" address.
class FileApi {
 public:
  // Uploads local files; their addresses in the order the service lists them.
  static Task<std::vector<std::string>> upload(std::vector<std::string> paths);
  // Fails with "Failed to delete: {…}" naming what the service did not delete.
  static Task<void> delete_(std::vector<std::string> addresses);

  // A local path's last segment, a service address's "name", anything else unchanged.
  static std::string urlToName(const std::string& text);
  static std::string nameToUrl(const std::string& name);
};

}  // namespace tessel::backend
