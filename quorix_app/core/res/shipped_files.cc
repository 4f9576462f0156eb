#include "quorix_app/core/res/shipped_files.h"

#include <glib.h>

#include <filesystem>

#include "build_settings.h"

namespace quorix::res {

namespace fs = std::filesystem;

std::string shippedFile(const std::string& relative) {
  std::error_code unreadable;
  // Only Linux-style /proc gives the program's path; when it cannot be read, the current directory
  // stands in.
  const fs::path program = fs::read_symlink("/proc/self/exe", unreadable);
  const fs::path programDir = unreadable ? fs::current_path() : program.parent_path();
  const fs::path beside = programDir / relative;
  // A build tree wins over the installed location.
  if (fs::exists(beside)) return beside;
  // lexically_normal folds away the ".." parts the relative data folder may hold.
  return (programDir / build_settings::dataDirFromProgram / relative).lexically_normal();
}

std::string shippedFileUri(const std::string& relative) {
  gchar* uri = g_filename_to_uri(shippedFile(relative).c_str(), nullptr, nullptr);
  // g_filename_to_uri returns null on failure, which becomes an empty string; g_free accepts null.
  std::string text = uri ? uri : "";
  g_free(uri);
  return text;
}

}  // namespace quorix::res
