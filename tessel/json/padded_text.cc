#include "tessel/json/padded_text.h"

#include <simdjson.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "tessel/error/error.h"

namespace tessel::json {

static_assert(PaddedText::padding >= simdjson::SIMDJSON_PADDING);

PaddedText::PaddedText(std::string_view text) : size_(text.size()) {
  bytes_.reserve(text.size() + padding);
  bytes_.append(text);
  bytes_.append(padding, ' ');
}

PaddedText PaddedText::readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw Error("Cannot open file, path = '" + path + "' (" + std::strerror(errno) + ")");
  PaddedText read;
  read.size_ = static_cast<size_t>(in.tellg());
  read.bytes_.assign(read.size_ + padding, ' ');
  in.seekg(0);
  if (!in.read(read.bytes_.data(), static_cast<std::streamsize>(read.size_))) {
    throw Error("Cannot read file, path = '" + path + "'");
  }
  return read;
}

}  // namespace tessel::json
