#pragma once

#include <string>

#include "tessel/error/error.h"

namespace quorix::import {

// A file that is not the export the person chose to import: not JSON, or JSON of another
// shape. The message keeps what the reader found, for the log; the person reads which export
// was expected and what it looks like.
class WrongExportError : public tessel::Error {
 public:
  enum class Expected { nextWeb, openai };

  WrongExportError(Expected expected, std::string found);

  std::string plainMessage() const override;

 private:
  Expected expected_;
};

}  // namespace quorix::import
