#pragma once

#include <gio/gio.h>

#include <string>

#include "tessel/async/task.h"
#include "tessel/utils/object_ref.h"

namespace tessel::http {

// A local file to send as a request body, read from disk while it is sent.
struct FileBody {
  ObjectRef<GInputStream> stream;
  goffset size = 0;
};

// Opens `path` as a request body, read ahead in large blocks so that the upload is not paced
// by small reads and never holds the whole file.
Task<FileBody> openFileBody(std::string path);

}  // namespace tessel::http
