/*
 * Builds PaddedText buffers: the text followed by `padding` spaces. The static_assert keeps that
 * padding at least as large as the slack simdjson needs. This lets padded_string_view parse the
 * text in place. text() excludes the padding and capacity() includes it.
 */
#include "tessel/json/padded_text.h"

#include <simdjson.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "tessel/error/error.h"

namespace tessel::json {

static_assert(PaddedText::padding >= simdjson::SIMDJSON_PADDING);

PaddedText::PaddedText(std::string_view text) { assign({text}); }

void PaddedText::assign(std::initializer_list<std::string_view> parts) {
  // The total is summed first so that one reserve covers it. A reused string keeps its room when
  // it is large enough.
  size_ = 0;
  for (const std::string_view part : parts) size_ += part.size();
  bytes_.clear();
  bytes_.reserve(size_ + padding);
  for (const std::string_view part : parts) bytes_.append(part);
  bytes_.append(padding, ' ');
}

PaddedText PaddedText::readFile(const std::string& path) {
  // Sized first, so the text is read once into its final place.
  std::error_code error;
  // A file_size error is checked together with the open, so either failure throws the same "Cannot
  // open file" error.
  const auto size = std::filesystem::file_size(path, error);
  std::ifstream in(path, std::ios::binary);
  if (error || !in) {
    throw Error("Cannot open file, path = '" + path + "' (" +
                (error ? error.message() : std::strerror(errno)) + ")");
  }
  PaddedText read;
  read.size_ = size;
  read.bytes_.assign(size + padding, ' ');
  // A file that is shorter than the size measured above fails the read and throws.
  if (!in.read(read.bytes_.data(), static_cast<std::streamsize>(size))) {
    throw Error("Cannot read file, path = '" + path + "'");
  }
  return read;
}

}  // namespace tessel::json
