#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessel::sync {

// One resource of a WebDAV PROPFIND answer.
struct DavResource {
  // The percent-decoded path, without scheme, host and trailing slash.
  std::string path;
  bool isFolder = false;
};

// The resources of a 207 Multi-Status body, in the server's order; throws when the body is
// not such a document.
std::vector<DavResource> parseMultistatus(std::string_view xml);

// The path of an href or URL as `DavResource::path` holds it. Servers send hrefs absolute or
// relative, encoded or not, with or without the port and the trailing slash.
std::string hrefPath(std::string_view href);

}  // namespace tessel::sync
