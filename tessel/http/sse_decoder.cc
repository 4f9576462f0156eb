/*
 * Splits server-sent-event bytes into lines and passes each one to takeLine, which keeps only the
 * non-empty payloads of "data:" lines. A line cut across pieces waits in partial_ until its end
 * arrives. A CR at the very end of a piece sets afterCarriageReturn_, so an LF that opens the next
 * piece is not taken as a second line end. finish hands over a last line that has no line end and
 * resets both fields.
 */
#include "tessel/http/sse_decoder.h"

#include <cstring>

namespace tessel::http {

void SseDecoder::feed(std::string_view bytes, std::vector<std::string>& payloads) {
  size_t start = 0;
  // A leading LF here is the second half of a CRLF that was split between pieces, so it is
  // dropped.
  if (afterCarriageReturn_ && !bytes.empty() && bytes.front() == '\n') start = 1;
  afterCarriageReturn_ = false;
  const char* data = bytes.data();
  while (start < bytes.size()) {
    // memchr is far faster than a byte loop; most streams end lines with LF alone.
    const void* lf = std::memchr(data + start, '\n', bytes.size() - start);
    size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) : bytes.size();
    // A CR before the first LF ends the line sooner: in "a\rb\n", "a" ends at the CR and "b" at
    // the LF.
    if (const void* cr = std::memchr(data + start, '\r', end - start)) {
      end = static_cast<size_t>(static_cast<const char*>(cr) - data);
    }
    // No line end is left in this piece, so the rest is kept in partial_ after the loop.
    if (end == bytes.size()) break;
    // With no fragment held, the line is read where it lies, without a copy.
    if (partial_.empty()) {
      takeLine(bytes.substr(start, end - start), payloads);
    } else {
      partial_.append(bytes.substr(start, end - start));
      takeLine(partial_, payloads);
      partial_.clear();
    }
    if (bytes[end] == '\r') {
      // A CR that ends the piece may still be half of a CRLF, so the next piece settles it.
      if (end + 1 == bytes.size()) {
        afterCarriageReturn_ = true;
      } else if (bytes[end + 1] == '\n') {
        ++end;
      }
    }
    start = end + 1;
  }
  if (start < bytes.size()) partial_.append(bytes.substr(start));
}

void SseDecoder::finish(std::vector<std::string>& payloads) {
  if (!partial_.empty()) takeLine(partial_, payloads);
  partial_.clear();
  afterCarriageReturn_ = false;
}

void SseDecoder::takeLine(std::string_view line, std::vector<std::string>& payloads) {
  constexpr std::string_view field = "data:";
  if (!line.starts_with(field)) return;
  line.remove_prefix(field.size());
  if (line.starts_with(' ')) line.remove_prefix(1);
  if (!line.empty()) payloads.emplace_back(line);
}

}  // namespace tessel::http
