// Insertion-ordered maps and nullable lists in described records: read, written, copied.
#include "engine/Fields.h"
#include "engine/Json.h"
#include "engine/OrderedMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// The optional lists tell null from empty: nullopt is written as null, a vector without elements
// as [].
struct Leaf {
  std::optional<std::vector<std::string>> tags;
  std::optional<std::vector<std::int32_t>> numbers;
  std::uint32_t crc = 0;
  bool operator==(const Leaf&) const = default;
  // The description is built once, on the first call. Its field order is the order in which
  // members are written to JSON.
  static const engine::RecordType& Fields() {
    static const engine::RecordType type =
        engine::Record<Leaf>("Leaf", {engine::Field<&Leaf::tags>("tags"), engine::Field<&Leaf::numbers>("numbers"),
                                      engine::Field<&Leaf::crc>("crc")});
    return type;
  }
};

// Covers both kinds of key. Integer keys turn into quoted member names, since JSON allows only
// strings there.
struct Tree {
  engine::OrderedMap<std::string, Leaf> leaves;
  engine::OrderedMap<std::int32_t, std::string> byNumber;
  bool operator==(const Tree&) const = default;
  static const engine::RecordType& Fields() {
    static const engine::RecordType type = engine::Record<Tree>(
        "Tree", {engine::Field<&Tree::leaves>("leaves"), engine::Field<&Tree::byNumber>("byNumber")});
    return type;
  }
};

TEST(OrderedFieldsTest, DocumentsRoundTripByteForByteInTheirMemberOrder) {
  // The members stand in no sorted order, so a map that sorts its keys would fail. 4294967295 is
  // the largest uint32_t and would not fit a signed 32-bit field.
  for (const std::string text : {
           R"({"leaves":{"zeta":{"tags":null,"numbers":[3,1],"crc":4294967295},"alpha":{"tags":[],"numbers":null,"crc":0},"mid":{"tags":["b","a"],"numbers":[],"crc":7}},"byNumber":{"9":"nine","-1":"minus","2":"two"}})",
           R"({"leaves":{},"byNumber":{}})",
       }) {
    SCOPED_TRACE(text);
    Tree tree;
    ASSERT_TRUE(engine::ReadJson(text, tree));
    EXPECT_EQ(engine::WriteJson(tree), text);
  }
}

TEST(OrderedFieldsTest, NullEmptyAndAbsentListsStayApart) {
  struct Case {
    std::string json;
    std::optional<std::vector<std::string>> tags;
  };
  for (const Case& c : std::vector<Case>{{R"({"tags":null})", std::nullopt},
                                         {R"({"tags":[]})", std::vector<std::string>{}},
                                         {R"({"tags":["x"]})", std::vector<std::string>{"x"}},
                                         {R"({})", std::vector<std::string>{"kept"}}}) {
    SCOPED_TRACE(c.json);
    Leaf leaf;
    // Every case starts from "kept", so null and [] have to replace an existing list, while the
    // absent member has to leave it alone.
    leaf.tags = std::vector<std::string>{"kept"};
    ASSERT_TRUE(engine::ReadJson(c.json, leaf));
    EXPECT_EQ(leaf.tags, c.tags);
  }
  Leaf wrong;
  // The message begins with the path of the field that failed.
  EXPECT_EQ(engine::ReadJson(R"({"tags":{}})", wrong).Message(), "tags: expected an array");
}

TEST(OrderedFieldsTest, CopiesKeepOrderAndNulls) {
  Tree from;
  // "b" goes in before "a", so that sorting would show.
  from.leaves["b"].tags = std::nullopt;
  from.leaves["a"].tags = std::vector<std::string>{"t"};
  from.byNumber[5] = "five";
  Tree to;
  // The target starts with a key the source lacks and with a value where the source has null: "c"
  // has to vanish and the tags of "b" have to become null.
  to.leaves["c"].tags = std::vector<std::string>{"old"};
  to.leaves["b"].tags = std::vector<std::string>{"old"};
  engine::CopyFields(Tree::Fields(), &from, &to);
  EXPECT_EQ(to, from);
  // Compares the written text as well, which depends on the order of the entries.
  EXPECT_EQ(engine::WriteJson(to), engine::WriteJson(from));
}

TEST(OrderedFieldsTest, TheMapKeepsInsertionOrderThroughChanges) {
  engine::OrderedMap<std::string, int> map;
  map.try_emplace("c", 1);
  map.try_emplace("a", 2);
  // A key that exists keeps its value 1 and its place; only insert_or_assign and operator[] change
  // values here.
  EXPECT_FALSE(map.try_emplace("c", 9).second);
  map.insert_or_assign("a", 3);
  map["b"] = 4;
  EXPECT_EQ(map.erase("c"), 1u);
  EXPECT_EQ(map.erase("c"), 0u);
  std::vector<std::pair<std::string, int>> seen;
  for (const auto& [key, value] : map) seen.emplace_back(key, value);
  // Replacing the value of "a" left it ahead of "b", and erasing "c" closed the gap in front.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"a", 3}, {"b", 4}}));
  EXPECT_EQ(map.find(std::string_view("b"))->second, 4);
  EXPECT_THROW(map.at("zz"), std::out_of_range);
  engine::OrderedMap<std::string, int> copy;
  copy = map;
  EXPECT_EQ(copy, map);
}

// Many keys, so that the look-up table grows several times, then erasures that move the
// entries behind them: every key left is still found at its entry, the erased ones are not.
TEST(OrderedFieldsTest, LookUpsHoldThroughGrowthAndErasure) {
  engine::OrderedMap<std::string, int> texts;
  engine::OrderedMap<std::int64_t, int> numbers;
  constexpr int kCount = 3000;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(texts.try_emplace("key/" + std::to_string(i), i).second);
    // A hash that used just the low bits would put all these keys into one slot.
    ASSERT_TRUE(numbers.try_emplace(std::int64_t{i} << 32, i).second);  // low bits all zero
  }
  // Erases 0, 3, 6 and so on: 1000 of the 3000 entries, spread over the whole range.
  for (int i = 0; i < kCount; i += 3) {
    ASSERT_EQ(texts.erase("key/" + std::to_string(i)), 1u);
    ASSERT_EQ(numbers.erase(std::int64_t{i} << 32), 1u);
  }
  // Taken after the erasures and before "late" is added, so the copy must have its own entries and
  // a working look-up of its own; it ends up one entry smaller.
  engine::OrderedMap<std::string, int> copy = texts;
  texts.try_emplace("late", -1);
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    const bool kept = i % 3 != 0;
    const auto text = texts.find("key/" + std::to_string(i));
    const auto number = numbers.find(std::int64_t{i} << 32);
    ASSERT_EQ(text != texts.end(), kept);
    ASSERT_EQ(number != numbers.end(), kept);
    ASSERT_EQ(copy.contains(std::string_view("key/" + std::to_string(i))), kept);
    if (kept) {
      EXPECT_EQ(text->second, i);
      EXPECT_EQ(number->second, i);
    }
  }
  EXPECT_EQ(texts.at("late"), -1);
  EXPECT_EQ(texts.size(), copy.size() + 1);
  // Insertion order survives it all.
  int previous = -1;
  // Values were inserted in rising order, so any entry moved out of place would break the rise.
  // The gaps left by erased keys do no harm.
  for (const auto& [key, value] : copy) {
    EXPECT_GT(value, previous);
    previous = value;
  }
}

TEST(OrderedFieldsTest, AppendedDocumentsKeepWhatTheStringHeld) {
  Tree tree;
  tree.leaves["x\"y"].tags = std::vector<std::string>{"a\nb"};
  tree.byNumber[3] = "three";
  std::string out = "[";
  engine::AppendJson(out, tree);
  out += ',';
  engine::AppendJson(out, tree);
  out += ']';
  const std::string one = engine::WriteJson(tree);
  EXPECT_EQ(one, R"({"leaves":{"x\"y":{"tags":["a\u000ab"],"numbers":null,"crc":0}},"byNumber":{"3":"three"}})");
  // Both calls add to the end of the string and leave the bracket and comma already there in
  // place.
  EXPECT_EQ(out, "[" + one + "," + one + "]");
}

}  // namespace
