#pragma once

#include <exception>
#include <optional>
#include <string>

// The text of an error block: what happened in words a person reads first, then, for a
// failed request, the request and the reply in a fenced block for whoever needs them. The
// program's own trace belongs in the log, not in the chat.
namespace quorix::chat {

std::string errorBlockText(const std::exception_ptr& error);

struct ErrorBlockParts {
  std::string message;
  std::string details;
};
// The message and the fenced details of an error block's text; none for a text that is not
// one (a system message of another kind).
std::optional<ErrorBlockParts> splitErrorBlock(const std::string& text);

}  // namespace quorix::chat
