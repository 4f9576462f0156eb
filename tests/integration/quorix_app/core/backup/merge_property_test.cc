// Three installations of the app make random changes to their chats and sync in random
// orders through a real WebDAV server. Whatever the order, after a last sync on each machine
// every machine and the server hold the same chats: each chat at the version its last change
// made, none that was last deleted, and every message ever written, in its chat or in a
// conflict copy, unless its chat was deleted after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/sync_machine.h"
#include "support/webdav_server.h"

namespace {

using tessel::testing::SyncMachine;
using tessel::testing::WebdavServer;
using tessel::testing::WebdavServerKind;

// One chat as a machine's dump shows it.
struct Chat {
  std::string name;
  std::vector<std::string> texts;
  friend bool operator==(const Chat&, const Chat&) = default;
};
using Chats = std::map<std::string, Chat>;

Chats parseDump(const std::string& output) {
  Chats chats;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const size_t first = line.find('|'), second = line.find('|', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    Chat chat{line.substr(first + 1, second - first - 1), {}};
    std::istringstream texts(line.substr(second + 1));
    for (std::string text; std::getline(texts, text, ',');) chat.texts.push_back(text);
    chats[line.substr(0, first)] = std::move(chat);
  }
  return chats;
}

// The last change of a chat id: where it happened and what it left, or a deletion.
struct LastChange {
  bool deleted = false;
  Chat version;
};

TEST(MergePropertyTest, EveryOrderOfChangesAndSyncsEndsWithEveryChatEverywhere) {
  constexpr int sequences = 8, steps = 24;
  for (int seed = 1; seed <= sequences; ++seed) {
    std::mt19937 random(seed);
    const auto server = WebdavServer::start(WebdavServerKind::apacheBasic);
    const std::string base = server->url();
    std::array<SyncMachine, 3> machines{SyncMachine(base), SyncMachine(base), SyncMachine(base)};
    std::array<Chats, 3> states;
    std::map<std::string, LastChange> last;
    // When each message was written, and when each id was last deleted, in steps.
    std::map<std::string, std::pair<std::string, int>> written;
    std::map<std::string, int> deletedAtStep;
    std::ostringstream sequence;
    int made = 0;

    for (int step = 0; step < steps; ++step) {
      const size_t on = random() % 3;
      Chats& state = states[on];
      std::vector<std::string> ids;
      for (const auto& [id, chat] : state) ids.push_back(id);
      const int kind = ids.empty() ? 0 : static_cast<int>(random() % 6);
      const std::string id = ids.empty() ? "" : ids[random() % ids.size()];
      const std::string text = "t" + std::to_string(step);
      std::string command;
      switch (kind) {
        case 0:
          command = "add:c" + std::to_string(++made);
          break;
        case 1:
          command = "edit:" + id + ":" + text;
          break;
        case 2:
          command = "rename:" + id + ":" + text;
          break;
        case 3:
          command = "del:" + id;
          break;
        default:
          command = "sync";
      }
      sequence << "machine " << on << ": " << command << "\n";
      state = parseDump(machines[on].run(command + " dump"));
      if (kind == 0) {
        const std::string added = command.substr(4);
        last[added] = {false, state.at(added)};
        written[added] = {added, step};
      } else if (kind == 1 || kind == 2) {
        last[id] = {false, state.at(id)};
        if (kind == 1) written[text] = {id, step};
      } else if (kind == 3) {
        last[id] = {true, {}};
        deletedAtStep[id] = step;
      }
    }
    for (const size_t on : {0, 1, 2, 0, 1}) {
      sequence << "machine " << on << ": sync\n";
      states[on] = parseDump(machines[on].run("sync dump"));
    }
    const Chats onServer = parseDump(SyncMachine(base).run("sync dump"));

    SCOPED_TRACE("seed " + std::to_string(seed) + ", the sequence:\n" + sequence.str());
    for (const Chats& state : states) EXPECT_EQ(state, states[0]);
    EXPECT_EQ(onServer, states[0]);
    const Chats& final = states[0];
    for (const auto& [id, change] : last) {
      if (change.deleted) {
        EXPECT_FALSE(final.contains(id)) << id << " was deleted last";
      } else {
        ASSERT_TRUE(final.contains(id)) << id << " was lost";
        EXPECT_EQ(final.at(id), change.version) << id << " is not at its last version";
      }
    }
    std::set<std::string> kept;
    for (const auto& [id, chat] : final) kept.insert(chat.texts.begin(), chat.texts.end());
    for (const auto& [text, where] : written) {
      const auto deleted = deletedAtStep.find(where.first);
      if (deleted != deletedAtStep.end() && deleted->second > where.second) continue;
      EXPECT_TRUE(kept.contains(text))
          << "the message " << text << " of " << where.first << " was lost";
    }
    for (const auto& [id, chat] : final) {
      EXPECT_TRUE(last.contains(id) || id.find('~') != std::string::npos)
          << id << " is neither a chat made nor a conflict copy";
    }
    if (HasFailure()) return;
  }
}

}  // namespace
