/*
 * Builds names the model can call: sanitized server and tool names joined by "__". A name over
 * offeredNameLimit or already taken gets a short hash of both parts, then a counter while still
 * taken, so names from one call are distinct.
 */
#include "quorix_app/core/tool_servers/tool_names.h"

#include <glib.h>

#include <algorithm>
#include <set>

namespace quorix::tool_servers {
namespace {

constexpr size_t hashChars = 8;

std::string sanitized(const std::string& text) {
  std::string name;
  for (const char c : text) {
    // Checks ASCII only, so each byte of a multi-byte character becomes '_' on its own.
    const bool allowed = g_ascii_isalnum(c) || c == '_' || c == '-';
    name += allowed ? c : '_';
  }
  // A part of nothing would let "a" + "__" + "_b" meet "a_" + "__" + "b".
  return name.empty() ? "_" : name;
}

std::string hashOf(const ToolAddress& address) {
  // The NUL keeps server "ab" with tool "c" apart from "a" with "bc".
  const std::string both = address.server + '\0' + address.tool;
  gchar* digest = g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(both.data()), both.size());
  std::string hash(digest, hashChars);
  g_free(digest);
  return hash;
}

}  // namespace

std::string offeredPrefix(const std::string& server) { return sanitized(server) + "__"; }

std::vector<std::string> offeredNames(const std::vector<ToolAddress>& tools) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (const ToolAddress& address : tools) {
    std::string name = offeredPrefix(address.server) + sanitized(address.tool);
    if (name.size() > offeredNameLimit || taken.contains(name)) {
      // Leaves room for '_' and the 8 hash characters within the limit.
      name.resize(std::min(name.size(), offeredNameLimit - hashChars - 1));
      name += "_" + hashOf(address);
    }
    // Only a server that lists one tool twice gives the same hash twice.
    const std::string hashed = name;
    for (int again = 2; taken.contains(name); ++again) {
      const std::string suffix = "_" + std::to_string(again);
      // Cut again for each suffix so "_2", "_3" and on stay within the limit.
      name = hashed.substr(0, offeredNameLimit - suffix.size()) + suffix;
    }
    taken.insert(name);
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace quorix::tool_servers
