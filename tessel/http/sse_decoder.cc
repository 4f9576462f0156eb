#include "tessel/http/sse_decoder.h"

namespace tessel::http {

void SseDecoder::feed(std::string_view bytes, std::vector<std::string>& payloads) {
  size_t start = 0;
  if (afterCarriageReturn_ && !bytes.empty() && bytes.front() == '\n') start = 1;
  afterCarriageReturn_ = false;
  for (size_t i = start; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c != '\n' && c != '\r') continue;
    if (partial_.empty()) {
      takeLine(bytes.substr(start, i - start), payloads);
    } else {
      partial_.append(bytes.substr(start, i - start));
      takeLine(partial_, payloads);
      partial_.clear();
    }
    if (c == '\r') {
      if (i + 1 == bytes.size()) {
        afterCarriageReturn_ = true;
      } else if (bytes[i + 1] == '\n') {
        ++i;
      }
    }
    start = i + 1;
  }
  partial_.append(bytes.substr(start));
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
