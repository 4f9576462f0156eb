#pragma once

#include <string>

#include "tessel/async/task.h"

namespace tessel {

// The app's directories and files, set once at start.
class Paths {
 public:
  static Task<void> init();

  static const std::string& doc();
  static const std::string& dl();
  static const std::string& file();
  static const std::string& audio();
  static const std::string& video();
  static const std::string& img();
  static const std::string& cache();
  static const std::string& font();
  static const std::string& bakName();
  static const std::string& bak();
  // The system's temporary directory, looked up on first use.
  static const std::string& temp();

  // The data directory by the HOME rules, created when missing, with the app's box files
  // moved in from the documents directory.
  static Task<std::string> getDoc();
  // `doc` joined with `name`, created when missing.
  static Task<std::string> initDir(std::string doc, std::string name);
};

}  // namespace tessel
