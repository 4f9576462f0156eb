/*
 * Turns a byte stream into server-sent events. feed splits the bytes into lines on CR, LF or CR LF
 * and keeps an unfinished line in partial_ between calls. takeLine applies each line's field to
 * the event being built and emits that event on a blank line. The type and data reset after each
 * event, while the last id and the retry delay carry over.
 */
#include "quorix_app/core/mcp/sse_events.h"

#include <charconv>

namespace quorix::mcp {

void SseEventReader::feed(std::string_view bytes, std::vector<SseEvent>& events) {
  for (const char c : bytes) {
    // afterCarriageReturn_ survives between calls, so a CR LF pair split across two feeds still
    // ends only one line: feeding "a\r" then "\nb" ends "a" once and skips the "\n".
    const bool lineFeedAfterReturn = afterCarriageReturn_ && c == '\n';
    afterCarriageReturn_ = c == '\r';
    if (lineFeedAfterReturn) continue;
    if (c == '\r' || c == '\n') {
      takeLine(partial_, events);
      partial_.clear();
    } else {
      partial_.push_back(c);
    }
  }
}

void SseEventReader::takeLine(std::string_view line, std::vector<SseEvent>& events) {
  if (line.empty()) {
    // Only an event with data is emitted; one made only of "event:" or "id:" lines is dropped, but
    // its id stays in lastEventId_.
    if (hasData_) events.push_back({type_.empty() ? "message" : type_, data_, lastEventId_});
    type_.clear();
    data_.clear();
    hasData_ = false;
    return;
  }
  if (line.front() == ':') return;
  const size_t colon = line.find(':');
  const std::string_view field = line.substr(0, colon);
  std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
  // A line with no colon is a field with an empty value, and one leading space is stripped, so
  // "data: x" and "data:x" both give "x".
  if (value.starts_with(' ')) value.remove_prefix(1);
  if (field == "data") {
    // Several data lines are joined by newlines: "data: a" then "data: b" gives "a\nb".
    if (hasData_) data_.push_back('\n');
    data_.append(value);
    hasData_ = true;
  } else if (field == "event") {
    type_ = value;
  } else if (field == "id") {
    // An id with a NUL is ignored, as a browser ignores it.
    if (value.find('\0') == std::string_view::npos) lastEventId_ = value;
  } else if (field == "retry") {
    int ms = 0;
    const auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), ms);
    // Only a whole non-negative number is taken: "1500ms" or "-1" leaves the earlier retryMs_ in
    // place.
    if (failed == std::errc() && end == value.data() + value.size() && ms >= 0) retryMs_ = ms;
  }
}

}  // namespace quorix::mcp
