#pragma once

#include "tessel/store/entry_summaries.h"

namespace quorix::store {

// What the history box keeps of a chat while its messages stay in its row: everything the
// chat list and the chat's handle need (name, settings, change stamps, how many messages
// and when the last was made).
class ChatSummaries : public tessel::store::EntrySummaries {
 public:
  std::optional<tessel::store::Value> summarize(const tessel::store::Value& value) const override;
  tessel::store::Value expand(
      std::string_view key, const tessel::store::Value& summary,
      std::shared_ptr<const tessel::store::StoredEntries> stored) const override;
};

}  // namespace quorix::store
