#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tessel/utils/case_insensitive_finder.h"

// Where a query lies in one chat's messages.
namespace quorix::home {

// A message that holds the query: the line it lies in, trimmed around it, and the match's
// bytes in that line.
struct SearchHit {
  std::string itemId;
  std::string line;
  size_t markBegin = 0;
  size_t markEnd = 0;

  bool operator==(const SearchHit&) const = default;
};

// The most messages of one chat a search shows.
inline constexpr size_t hitsPerChat = 3;

// The line of `text` around `match`, cut to a readable length with an ellipsis where it was
// cut; line breaks inside the match read as spaces.
SearchHit hitAround(std::string itemId, std::string_view text,
                    tessel::CaseInsensitiveFinder::Match match);

// The first messages (at most hitsPerChat, one hit each, in order) whose Markdown holds what
// `finder` looks for, in a chat as its box entry encodes it. The messages are read where they
// lie unless `acrossMessages`: then their Markdown is joined with line breaks, as a query
// with a line break needs. Throws tessel::store::DecodeError for a value that is no chat.
std::vector<SearchHit> hitsInStoredChat(std::string_view encodedChat,
                                        const tessel::CaseInsensitiveFinder& finder,
                                        bool acrossMessages);

}  // namespace quorix::home
