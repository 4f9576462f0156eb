#include "quorix_app/core/chat/error_block.h"

#include "quorix_app/core/chat/chat_completions_client.h"
#include "tessel/error/error.h"

namespace quorix::chat {
namespace {

// A fence longer than any run of backquotes inside, so a reply body cannot close it.
std::string fenceFor(const std::string& details) {
  size_t longest = 0;
  size_t run = 0;
  for (const char c : details) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return std::string(std::max<size_t>(3, longest + 1), '`');
}

}  // namespace

std::string errorBlockText(const std::exception_ptr& error) {
  const std::string message = tessel::errorMessageOf(error);
  std::string details;
  try {
    std::rethrow_exception(error);
  } catch (const ServiceError& failed) {
    details = failed.what();
  } catch (...) {
    return message;
  }
  while (details.ends_with('\n')) details.pop_back();
  // The fences stand on lines of their own: details right after the opening one would lose
  // their first line to the fence's language, and one before the closing one would not close.
  const std::string fence = fenceFor(details);
  return message + "\n\n" + fence + "\n" + details + "\n" + fence;
}

std::optional<ErrorBlockParts> splitErrorBlock(const std::string& text) {
  if (!text.ends_with("```")) return std::nullopt;
  const size_t fenceStart = text.find_last_not_of('`') + 1;
  const std::string fence = text.substr(fenceStart);
  const size_t opening = text.rfind("\n\n" + fence + "\n", fenceStart);
  if (opening == std::string::npos || opening + 2 + fence.size() + 1 > fenceStart) {
    return std::nullopt;
  }
  const size_t detailsStart = opening + 2 + fence.size() + 1;
  std::string details = text.substr(detailsStart, fenceStart - detailsStart);
  if (details.ends_with('\n')) details.pop_back();
  return ErrorBlockParts{text.substr(0, opening), std::move(details)};
}

}  // namespace quorix::chat
