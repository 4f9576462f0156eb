#pragma once

#include <exception>
#include <string>

namespace quorix::backup {

// Why a sync or a WebDAV transfer failed and what to do, in plain words; the trace stays in
// the log.
std::string syncFailureText(const std::exception_ptr& failure);

}  // namespace quorix::backup
