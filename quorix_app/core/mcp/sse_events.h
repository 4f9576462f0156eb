#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorix::mcp {

struct SseEvent {
  std::string type = "message";
  std::string data;
  // The stream's last event id after this event, for resuming it.
  std::string lastEventId;
};

// Whole server-sent events from a byte stream split anywhere: multi-line data joined, event
// type, id and the server's reconnection delay kept, as a resumable stream needs them.
class SseEventReader {
 public:
  void feed(std::string_view bytes, std::vector<SseEvent>& events);
  // The delay the server asked for before reconnecting, in milliseconds.
  std::optional<int> retryMs() const { return retryMs_; }
  const std::string& lastEventId() const { return lastEventId_; }

 private:
  void takeLine(std::string_view line, std::vector<SseEvent>& events);

  std::string partial_;
  bool afterCarriageReturn_ = false;
  std::string type_;
  std::string data_;
  bool hasData_ = false;
  std::string lastEventId_;
  std::optional<int> retryMs_;
};

}  // namespace quorix::mcp
