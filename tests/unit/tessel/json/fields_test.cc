#include "tessel/json/fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessel/json/json.h"
#include "tessel/json/node.h"
#include "tessel/json/stream_node.h"

namespace tessel::json {
namespace {

// Lists of lists of one type, as deep as the text nests them; a list holding "x" fails.
struct Tree {
  std::vector<Tree> children;
};

template <class Node>
Tree readTree(Node node) {
  if (!node.isArray()) throw FieldError("x");
  return Tree{readList<Tree>(node, "children", readTree<Node>)};
}

std::string shape(const Tree& tree) {
  std::string text;
  for (const Tree& child : tree.children) text += (text.empty() ? "" : ",") + shape(child);
  return "[" + text + "]";
}

template <class Node>
std::string readShape(const std::string& text);
template <>
std::string readShape<ValueNode>(const std::string& text) {
  const store::Value value = parse(text);
  return shape(readTree(ValueNode(value)));
}
template <>
std::string readShape<StreamNode>(const std::string& text) {
  return readDocument(PaddedText(text), [](StreamNode root) { return shape(readTree(root)); });
}

template <class Node>
class ReadListTest : public testing::Test {};
using Nodes = testing::Types<ValueNode, StreamNode>;
TYPED_TEST_SUITE(ReadListTest, Nodes);

TYPED_TEST(ReadListTest, NestedListsOfOneTypeKeepTheirOwnElements) {
  for (const std::string text : {"[]", "[[],[[]],[[],[[],[]]]]", "[[[[[]]]],[]]"}) {
    EXPECT_EQ(readShape<TypeParam>(text), text);
  }
  // A failure deep inside leaves nothing behind for the next read.
  EXPECT_THROW(readShape<TypeParam>(R"([[],[[],["x"]],[]])"), FieldError);
  EXPECT_EQ(readShape<TypeParam>("[[],[[]]]"), "[[],[[]]]");
}

}  // namespace
}  // namespace tessel::json
