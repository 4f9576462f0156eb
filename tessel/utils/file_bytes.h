#pragma once

#include <string>
#include <string_view>

namespace tessel {

// The whole content of the file at `path`; fails when it cannot be read.
std::string readFileBytes(const std::string& path);
// The bytes of the app's resource `address` ("assets/…"); fails when there is none.
std::string readAssetBytes(const std::string& address);
// Who may read a written file besides its owner.
enum class FileAccess {
  ownerOnly,  // the app's data and temporary files
  usual,      // a file the person saves where they chose: as the umask allows
};

// Replaces the file at `path` with `bytes`; fails when it cannot be written.
void writeFileBytes(const std::string& path, std::string_view bytes,
                    FileAccess access = FileAccess::ownerOnly);
// Deletes the file at `path`; one that is already gone is no failure.
void removeFile(const std::string& path);

}  // namespace tessel
