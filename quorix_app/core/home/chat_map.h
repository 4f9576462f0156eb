/*
 * Keeps chats as a vector of (id, ChatRef) pairs, front first, and searches it linearly by id for
 * every lookup, replace and erase. putFirst moves a chat to the front after dropping any entry
 * with its id. The vector constructor takes its entries as given.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorix_app/data/store/history_store.h"

namespace quorix::home {

// Chats by id in display order, newest activity first.
class ChatMap {
 public:
  using Entry = std::pair<std::string, store::ChatRef>;

  ChatMap() = default;
  explicit ChatMap(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  // An unknown id gives null.
  store::ChatRef find(const std::string& id) const {
    const auto found = position(id);
    return found == entries_.end() ? nullptr : found->second;
  }
  bool contains(const std::string& id) const { return position(id) != entries_.end(); }
  // The index of `id` in display order, or none.
  std::optional<size_t> indexOf(const std::string& id) const {
    const auto found = position(id);
    if (found == entries_.end()) return std::nullopt;
    return static_cast<size_t>(found - entries_.begin());
  }

  void putFirst(store::ChatRef chat) {
    erase(chat->id);
    // chat must not be null. The braced list is evaluated left to right, so the id is copied
    // before the ref is moved.
    entries_.insert(entries_.begin(), {chat->id, std::move(chat)});
  }
  // Replaces the chat under its id in place, or adds it first.
  void replace(store::ChatRef chat) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& entry) { return entry.first == chat->id; });
    if (found == entries_.end()) {
      putFirst(std::move(chat));
    } else {
      // The entry keeps its place in the display order.
      found->second = std::move(chat);
    }
  }
  void erase(const std::string& id) {
    // Every entry with the id is removed; an unknown id changes nothing.
    std::erase_if(entries_, [&](const Entry& entry) { return entry.first == id; });
  }

  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }

 private:
  std::vector<Entry>::const_iterator position(const std::string& id) const {
    return std::find_if(entries_.begin(), entries_.end(),
                        [&](const Entry& entry) { return entry.first == id; });
  }

  std::vector<Entry> entries_;
};

}  // namespace quorix::home
