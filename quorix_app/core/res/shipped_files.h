#pragma once

#include <string>

namespace quorix::res {

// Where a file the package ships with the program lives, such as "docs/url_scheme.md": in a
// build tree beside the program, else in the installed data folder, found from the program so
// an installed tree can move.
std::string shippedFile(const std::string& relative);

// The same as a file:// address, for the desktop to open.
std::string shippedFileUri(const std::string& relative);

}  // namespace quorix::res
