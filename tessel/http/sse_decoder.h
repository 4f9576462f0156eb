#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessel::http {

// Turns the bytes of a server-sent-events body into the payloads of its "data" lines, one
// per line, in order. Bytes may arrive split anywhere, lines may end in LF, CRLF or CR,
// and "data:" may be followed by a space or not. Comment lines (": keep-alive"), other
// fields, blank lines and empty data lines yield nothing. Pure: bytes in, payloads out.
class SseDecoder {
 public:
  // Appends the payloads completed by `bytes` to `payloads`.
  void feed(std::string_view bytes, std::vector<std::string>& payloads);
  // The body has ended: a last line without its line end still counts.
  void finish(std::vector<std::string>& payloads);

 private:
  void takeLine(std::string_view line, std::vector<std::string>& payloads);

  std::string partial_;
  // The previous piece ended in CR, so an LF starting this one ends no new line.
  bool afterCarriageReturn_ = false;
};

}  // namespace tessel::http
