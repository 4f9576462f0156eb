#pragma once

#include <string>

#include "tessel/async/task.h"

namespace tessel::backend {

// A local file holding the image at `address`: a web address is fetched (with the account's
// token for the account service's files), an asset read from the app's resources, and a local
// path taken as it is once it exists.
Task<std::string> getImgData(std::string address);

}  // namespace tessel::backend
