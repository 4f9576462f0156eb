#pragma once

#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessel/error/error.h"

// Typed reads of a JSON object's members, over either kind of node (node.h, stream_node.h).
// A reader lists the members it takes in the order they are written; readMembers then hands
// each member of the object, in document order, to the reader of its key.
namespace tessel::json {

// Raised when a JSON object lacks a required key or holds a value of the wrong type.
class FieldError : public Error {
 public:
  using Error::Error;
};

template <class Node>
void requireObject(Node node) {
  if (!node.isObject()) throw FieldError("Expected an object, got " + node.typeName());
}

[[noreturn]] inline void wrongType(std::string_view key, const char* expected) {
  throw FieldError("\"" + std::string(key) + "\" is not " + expected);
}

// The member `key` and what reads its value.
template <class Read>
struct Member {
  std::string_view key;
  Read read;
  bool seen = false;
};

template <class Read>
Member<Read> member(std::string_view key, Read read) {
  return {key, std::move(read)};
}

// Members read into `target`; a value of another type is an error.
inline auto text(std::string_view key, std::optional<std::string>& target) {
  return member(key, [key, &target](auto value) {
    const auto held = value.text();
    if (!held) wrongType(key, "a text");
    target.emplace(*held);
  });
}

inline auto integer(std::string_view key, std::optional<int64_t>& target) {
  return member(key, [key, &target](auto value) {
    target = value.integer();
    if (!target) wrongType(key, "an integer");
  });
}

inline auto boolean(std::string_view key, std::optional<bool>& target) {
  return member(key, [key, &target](auto value) {
    target = value.boolean();
    if (!target) wrongType(key, "a boolean");
  });
}

namespace detail {
template <class Node, class Read>
bool take(Member<Read>& member, std::string_view key, Node& value) {
  if (key != member.key) return false;
  // The first member of a key counts; a null one counts as missing.
  if (std::exchange(member.seen, true) || value.isNull()) {
    value.skip();
  } else {
    member.read(value);
  }
  return true;
}
}  // namespace detail

// Reads `object`'s members with `members`. Readers list them in the order they are written,
// which is the order keys are tried in. Members that no reader takes are skipped.
template <class Node, class... Reads>
void readMembers(Node object, Member<Reads>... members) {
  requireObject(object);
  object.forEachMember([&](std::string_view key, Node value) {
    if (!(detail::take(members, key, value) || ...)) value.skip();
  });
}

// The value read for a required member; fails when the member was missing or null.
template <class T>
T required(std::optional<T> read, std::string_view key) {
  if (!read) throw FieldError("Missing \"" + std::string(key) + "\"");
  return std::move(*read);
}

namespace detail {
// A vector this thread keeps for gathering a list's elements, one per list being read, so
// lists of lists of the same type each get their own.
template <class T>
class Gathering {
 public:
  Gathering() : levels_(thisThread()), items_(open(levels_)) {}
  ~Gathering() {
    // The room a long list took is given back; a usual one's is kept for the next list.
    constexpr size_t keptRoom = 1024;
    if (items_.capacity() > keptRoom) {
      items_ = {};
    } else {
      items_.clear();
    }
    --levels_.open;
  }
  Gathering(const Gathering&) = delete;
  Gathering& operator=(const Gathering&) = delete;

  std::vector<T>& items() { return items_; }

 private:
  struct Levels {
    // A deque, so that opening a level never moves the vectors of the levels below it.
    std::deque<std::vector<T>> vectors;
    size_t open = 0;
  };
  static Levels& thisThread() {
    thread_local Levels levels;
    return levels;
  }
  static std::vector<T>& open(Levels& levels) {
    if (levels.vectors.size() == levels.open) levels.vectors.emplace_back();
    return levels.vectors[levels.open++];
  }

  Levels& levels_;
  std::vector<T>& items_;
};
}  // namespace detail

// The elements of a list member, each read by `read`. A streamed list's length is known only
// once it is read: its elements are gathered first and then moved into a vector of their
// exact number, instead of one that grows, moving them, and ends up to twice too large.
template <class T, class Node, class Read>
std::vector<T> readList(Node list, std::string_view key, Read read) {
  if (!list.isArray()) wrongType(key, "a list");
  detail::Gathering<T> gathering;
  std::vector<T>& gathered = gathering.items();
  list.forEach([&](Node element) { gathered.push_back(read(element)); });
  return std::vector<T>(std::make_move_iterator(gathered.begin()),
                        std::make_move_iterator(gathered.end()));
}

}  // namespace tessel::json
