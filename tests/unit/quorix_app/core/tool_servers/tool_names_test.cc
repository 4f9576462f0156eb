/*
 * Checks offeredNames, which joins each server and tool name with a double underscore into a name
 * the model services accept: only ASCII letters, digits, underscore and hyphen, and at most
 * offeredNameLimit long. Other bytes become underscores. Two three-byte UTF-8 characters on each
 * side therefore give six underscores each, fourteen in all with the joint.
 */
#include "quorix_app/core/tool_servers/tool_names.h"

#include <gtest/gtest.h>

#include <set>

namespace quorix::tool_servers {
namespace {

bool acceptedByTheServices(const std::string& name) {
  if (name.empty() || name.size() > offeredNameLimit) return false;
  for (const char c : name) {
    // The cast keeps the bytes of UTF-8 text, which are negative as char, inside the range
    // std::isalnum accepts.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  }
  return true;
}

TEST(ToolNames, JoinsServerAndToolInTheLettersTheServicesAccept) {
  const struct {
    ToolAddress tool;
    const char* offered;
  } cases[] = {
      {{"everything", "echo"}, "everything__echo"},
      {{"my files", "read.file"}, "my_files__read_file"},
      {{"git-hub", "list_issues"}, "git-hub__list_issues"},
      {{"数据", "查询"}, "______________"},
      {{"", ""}, "____"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(offeredNames({c.tool}), std::vector<std::string>{c.offered}) << c.offered;
  }
}

TEST(ToolNames, KeepsEveryNameUniqueWithinTheLimitAndTheSameEachTime) {
  const std::string longName(80, 'x');
  const std::vector<ToolAddress> tools{
      {"a b", "run"},
      {"a_b", "run"},
      {"a.b", "run"},
      {"server", longName},
      {"server", longName + "y"},
      {longName, "tool"},
      {"twice", "same"},
      {"twice", "same"},
      {"数据", "查询"},
      {"数字", "查找"},
  };
  const std::vector<std::string> names = offeredNames(tools);
  ASSERT_EQ(names.size(), tools.size());
  // Names that clash after characters are replaced, exact duplicates and names cut to the limit
  // must all still come out different.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  for (const std::string& name : names) EXPECT_TRUE(acceptedByTheServices(name)) << name;
  // The first of those that meet keeps the plain name.
  EXPECT_EQ(names[0], "a_b__run");
  EXPECT_EQ(offeredNames(tools), names);
  // A name that had to be cut depends on its server and tool alone.
  EXPECT_EQ(offeredNames({tools[3]})[0], names[3]);
}

}  // namespace
}  // namespace quorix::tool_servers
