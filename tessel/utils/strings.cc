#include "tessel/utils/strings.h"

namespace tessel {

std::string joinPath(std::string_view base, std::string_view name) {
  std::string path(base);
  if (!path.ends_with(seperator)) path += seperator;
  path += name;
  return path;
}

}  // namespace tessel
