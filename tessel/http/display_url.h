#pragma once

#include <string>
#include <string_view>

namespace tessel::http {

// The address as errors and logs show it: without the user name and password an address
// may carry before its host.
std::string displayUrl(std::string_view url);

// The scheme, host and port of an address, empty when it is not one.
std::string originOf(const std::string& url);

}  // namespace tessel::http
