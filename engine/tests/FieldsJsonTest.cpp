/*
 * Checks that C++ objects survive the trip to JSON and back, using descriptors that list an
 * object's members by name. A record type supplies a static Fields() that builds its descriptor
 * once, and WriteJson, ReadJson and CopyFields work from that descriptor instead of from code
 * written for the type. The sample records come first, and the tests use them for round trips,
 * exact output text, error messages, nesting limits, key matching and inheritance. The last test
 * walks a descriptor by hand, reaching values through untyped addresses. Tests share no mutable
 * state, since they build their own objects and the static descriptors are const.
 */
#include "engine/Fields.h"
#include "engine/Json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// C is negative so that a round trip has to keep the sign of the underlying 16-bit integer.
enum class Mode : std::int16_t { A = 1, B = 2, C = -3 };

struct Item {
  std::string name;
  std::int32_t count = 0;
  // Compares name and count, which lets whole rows, lists of rows and maps of rows be checked with
  // one expectation.
  bool operator==(const Item&) const = default;
  static const engine::RecordType& Fields() {
    // A function-local static is built on the first call and lives until the program ends, so the
    // returned reference stays valid and later calls share the same descriptor.
    static const engine::RecordType type = engine::Record<Item>(
        "Item", {engine::Field<&Item::name>("name"), engine::Field<&Item::count>("count")});
    return type;
  }
};

// One field of every kind; the non-zero defaults show which members a read left alone.
class AllKinds {
 public:
  bool flag = false;
  std::int8_t i8 = 0;
  std::int16_t i16 = 0;
  std::int32_t i32 = 7;
  std::int64_t i64 = 0;
  std::uint8_t u8 = 0;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  std::uint64_t u64 = 0;
  float f = 0.5f;
  double d = 0;
  std::string text = "default";
  // Starts with a value, so an optional that ends up empty must have been reset by a null.
  std::optional<std::string> note = "set";
  Mode mode = Mode::A;
  Item item;
  std::vector<Item> items;
  std::vector<std::vector<std::int32_t>> grid;
  std::map<std::string, std::int32_t> counts;
  std::unordered_map<std::int64_t, std::string> names;
  std::map<std::uint8_t, Item> byByte;
  // Has no entry in Fields(), so JSON and CopyFields pass it by, yet operator== still compares it.
  // A test that gives it different values must level them before comparing whole objects.
  int notDescribed = 0;

  // Covers the private and the undescribed member too, so a new member joins the round-trip
  // comparison as soon as it is declared.
  bool operator==(const AllKinds&) const = default;

  static const engine::RecordType& Fields() {
    using engine::Field;
    // A member needs an entry here to be written or read. The text is the JSON key and need not
    // match the member's name: secret_ goes by "secret".
    static const engine::RecordType type = engine::Record<AllKinds>(
        "AllKinds", {Field<&AllKinds::flag>("flag"),     Field<&AllKinds::i8>("i8"),
                     Field<&AllKinds::i16>("i16"),       Field<&AllKinds::i32>("i32"),
                     Field<&AllKinds::i64>("i64"),       Field<&AllKinds::u8>("u8"),
                     Field<&AllKinds::u16>("u16"),       Field<&AllKinds::u32>("u32"),
                     Field<&AllKinds::u64>("u64"),       Field<&AllKinds::f>("f"),
                     Field<&AllKinds::d>("d"),           Field<&AllKinds::text>("text"),
                     Field<&AllKinds::note>("note"),     Field<&AllKinds::mode>("mode"),
                     Field<&AllKinds::item>("item"),     Field<&AllKinds::items>("items"),
                     Field<&AllKinds::grid>("grid"),     Field<&AllKinds::counts>("counts"),
                     Field<&AllKinds::names>("names"),   Field<&AllKinds::byByte>("byByte"),
                     Field<&AllKinds::secret_>("secret")});
    return type;
  }

  // Lets tests outside the class change the private member; its effect is then seen through
  // operator== alone.
  void SetSecret(std::int32_t secret) { secret_ = secret; }

 private:
  std::int32_t secret_ = 0;  // described from inside the class, under its own name
};

// A recursive record: its own type appears in its fields.
struct Tree {
  std::int32_t value = 0;
  std::vector<Tree> children;
  static const engine::RecordType& Fields() {
    // The children entry refers to Tree while this static is still being initialised. Building the
    // descriptor must not call Tree::Fields() again, because re-entering the initialisation of a
    // local static is undefined behaviour; the element's record has to be looked up later.
    static const engine::RecordType type = engine::Record<Tree>(
        "Tree", {engine::Field<&Tree::value>("value"), engine::Field<&Tree::children>("children")});
    return type;
  }
};

// Repeats open and close depth times around inner, so Nested("[", "]", 2, "1") gives "[[1]]". A
// depth of 0 returns inner alone.
std::string Nested(const std::string& open, const std::string& close, int depth, const std::string& inner) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  text += inner;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

// Each case starts from a default object, changes one aspect, writes it and reads the text into a
// second object. Comparing whole objects also catches a change that leaks into a neighbouring
// member.
TEST(FieldsJsonTest, EveryKindRoundTripsCompactAndPretty) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*set)(AllKinds&);
  };
  const Case cases[] = {
      {"bool", [](AllKinds& v) { v.flag = true; }},
      {"8-bit limits",
       [](AllKinds& v) {
         // Both ends of the 8-bit ranges: a reader that mixed up signed and unsigned would refuse
         // or change one of the two.
         v.i8 = -128;
         v.u8 = 255;
       }},
      {"16-bit limits",
       [](AllKinds& v) {
         v.i16 = -32768;
         v.u16 = 65535;
       }},
      {"32-bit limits",
       [](AllKinds& v) {
         v.i32 = std::numeric_limits<std::int32_t>::min();
         v.u32 = 4294967295u;
       }},
      {"int64 min", [](AllKinds& v) { v.i64 = std::numeric_limits<std::int64_t>::min(); }},
      {"int64 max", [](AllKinds& v) { v.i64 = std::numeric_limits<std::int64_t>::max(); }},
      {"uint64 max", [](AllKinds& v) { v.u64 = std::numeric_limits<std::uint64_t>::max(); }},
      {"float 0.1", [](AllKinds& v) { v.f = 0.1f; }},
      {"float smallest subnormal", [](AllKinds& v) { v.f = 1e-45f; }},
      {"float max", [](AllKinds& v) { v.f = std::numeric_limits<float>::max(); }},
      {"float lowest", [](AllKinds& v) { v.f = std::numeric_limits<float>::lowest(); }},
      {"double smallest subnormal", [](AllKinds& v) { v.d = std::numeric_limits<double>::denorm_min(); }},
      {"double max", [](AllKinds& v) { v.d = std::numeric_limits<double>::max(); }},
      {"empty text", [](AllKinds& v) { v.text.clear(); }},
      {"escapes and UTF-8",
       [](AllKinds& v) { v.text = "q\"b\\s/\n\t\x01\x1f\x7f \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"; }},
      {"null note", [](AllKinds& v) { v.note.reset(); }},
      {"empty note", [](AllKinds& v) { v.note = ""; }},
      {"enum", [](AllKinds& v) { v.mode = Mode::C; }},
      {"nested record",
       [](AllKinds& v) {
         v.item = {"inner", -5};
       }},
      {"list of records",
       [](AllKinds& v) {
         // The middle row equals a default Item, so it must still appear in the text or the list
         // would come back one row short.
         v.items = {{"a", 1}, {"", 0}, {"c", 3}};
       }},
      {"list of lists",
       [](AllKinds& v) {
         // The empty inner list has to keep its place between its neighbours; dropping it would
         // turn three rows into two.
         v.grid = {{1, 2}, {}, {3}};
       }},
      {"text keys",
       [](AllKinds& v) {
         // An empty key is a valid JSON member name, and the quotes show that keys are escaped
         // just as values are.
         v.counts = {{"a", 1}, {"", 2}, {"with \"quote\"", 3}};
       }},
      {"integer keys",
       [](AllKinds& v) {
         // The minimum is spelled as a subtraction because 9223372036854775808 does not fit a
         // signed 64-bit literal. JSON member names are strings, so integer keys travel as quoted
         // text and are parsed back.
         v.names = {{-9223372036854775807 - 1, "min"}, {0, ""}, {42, "x"}};
       }},
      {"byte keys to records",
       [](AllKinds& v) {
         v.byByte = {{0, {"zero", 0}}, {255, {"top", 9}}};
       }},
      {"private member", [](AllKinds& v) { v.SetSecret(99); }},
  };
  for (const Case& c : cases) {
    // An indent of 0 writes everything on one line and 2 spreads it over lines; the reader must
    // accept both.
    for (int indent : {0, 2}) {
      SCOPED_TRACE(std::string(c.name) + (indent ? " (pretty)" : " (compact)"));
      AllKinds original;
      c.set(original);
      const std::string json = engine::WriteJson(original, {indent});
      AllKinds copy;
      copy.note = "other";  // so that a null note must be read, not kept
      const engine::Status result = engine::ReadJson(json, copy);
      // A failed ASSERT leaves the whole test, so the remaining cases do not run after a read
      // error; the comparison below only records its failure and goes on.
      ASSERT_TRUE(result.ok()) << result.Message() << "\n" << json;
      EXPECT_TRUE(copy == original) << json;
    }
  }
}

TEST(FieldsJsonTest, FloatsAreWrittenWithTheShortestTextThatRoundTripsAsTheirOwnWidth) {
  struct Case {
    float f;
    double d;
    // Serves twice: as the exact text expected from the writer and as the input for the reader.
    const char* json;
  };
  // The rows pin edge cases of shortest output: 16777216 is written without a fraction, 0.1 + 0.2
  // needs 17 digits to differ from 0.3, and negative zero keeps its sign.
  const Case cases[] = {
      {0.1f, 0.1, R"({"f":0.1,"d":0.1})"},  // the float's double text would be 0.10000000149011612
      {1e-45f, 5e-324, R"({"f":1e-45,"d":5e-324})"},
      {3.4028235e38f, 1.7976931348623157e308, R"({"f":3.4028235e+38,"d":1.7976931348623157e+308})"},
      {16777216.0f, 0.1 + 0.2, R"({"f":16777216,"d":0.30000000000000004})"},
      {-0.0f, -0.0, R"({"f":-0,"d":-0})"},
  };
  struct Pair {
    float f = 0;
    double d = 0;
    static const engine::RecordType& Fields() {
      // A local class may not have static data members, but a static local inside its member
      // function is allowed and does the same job.
      static const engine::RecordType type =
          engine::Record<Pair>("Pair", {engine::Field<&Pair::f>("f"), engine::Field<&Pair::d>("d")});
      return type;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const Pair original{c.f, c.d};
    EXPECT_EQ(engine::WriteJson(original), c.json);
    // Starts at 1 so that the zero case cannot pass by leaving the members untouched.
    Pair copy{1, 1};
    ASSERT_TRUE(engine::ReadJson(c.json, copy).ok());
    // Compares bits because -0.0 == 0.0 is true, so comparing values would not notice a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(copy.f), std::bit_cast<std::uint32_t>(c.f));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(copy.d), std::bit_cast<std::uint64_t>(c.d));
  }

  // JSON has no number syntax for NaN or the infinities, so they are written as the strings "NaN",
  // "Infinity" and "-Infinity" and accepted back in that form.
  const Pair special{std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<double>::infinity()};
  const std::string json = engine::WriteJson(special);
  EXPECT_EQ(json, R"({"f":"NaN","d":"-Infinity"})");
  Pair back;
  ASSERT_TRUE(engine::ReadJson(json, back).ok());
  // NaN is unequal even to itself, so it needs isnan instead of an equality check.
  EXPECT_TRUE(std::isnan(back.f));
  EXPECT_EQ(back.d, -std::numeric_limits<double>::infinity());
  ASSERT_TRUE(engine::ReadJson(R"({"f":"Infinity","d":"NaN"})", back).ok());
  EXPECT_EQ(back.f, std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(back.d));
}

TEST(FieldsJsonTest, ReadFillsByNameKeepingMissingMembersAndSkippingUnknownOnes) {
  AllKinds value;
  // Old contents that the document replaces; any trace of them afterwards would mean the reader
  // merged instead of replacing.
  value.items = {{"old", 1}, {"older", 2}};
  value.counts = {{"stale", 1}};
  // Integers may be spelled with a fraction or an exponent as long as the value is whole: 3.0
  // reads as 3 and 2.55e2 as 255. The unknown member nests every kind of JSON value, so skipping
  // must find its true end before "text" can be read. The escaped key decodes to "text" before it
  // is matched.
  const engine::Status result = engine::ReadJson(R"({
      "unknown": {"deep": [1, -2.5e3, "x", true, false, null, {"": []}]},
      "t\u0065xt": "escaped key",
      "i64": 3.0, "u64": 1e19, "u8": 2.55e2,
      "flag": null, "i": 1, "i88": 2, "i8": 5, "note": null, "item": {"count": 4},
      "items": [{"name": "new"}],
      "counts": {"fresh": 2},
      "mode": 2
    })",
                                                         value);
  ASSERT_TRUE(result.ok()) << result.Message();
  EXPECT_EQ(value.text, "escaped key");
  EXPECT_EQ(value.i64, 3);
  // 1e19 lies above the signed 64-bit maximum of about 9.22e18 but within the unsigned one, so it
  // must not pass through a signed integer.
  EXPECT_EQ(value.u64, 10000000000000000000u);
  EXPECT_EQ(value.u8, 255);
  EXPECT_EQ(value.flag, false);  // null leaves a non-nullable value alone
  EXPECT_EQ(value.i8, 5);        // "i" and "i88" are not "i8"
  EXPECT_EQ(value.note, std::nullopt);
  EXPECT_EQ(value.item, (Item{"", 4}));
  // The count is 0, not the 1 of the old first row, which shows that a new row starts from
  // defaults and does not reuse the old element.
  EXPECT_EQ(value.items, (std::vector<Item>{{"new", 0}}));  // a list given is replaced
  EXPECT_EQ(value.counts, (std::map<std::string, std::int32_t>{{"fresh", 2}}));
  EXPECT_EQ(value.mode, Mode::B);
  EXPECT_EQ(value.i32, 7);  // missing members keep their values
  EXPECT_EQ(value.f, 0.5f);
}

// A message is a path, a colon and the reason. The path joins member names and map keys with dots
// and puts zero-based list positions in brackets; a fault at the top level has no path.
TEST(FieldsJsonTest, BadInputFailsWithAMessageNamingThePath) {
  struct Case {
    const char* json;
    // Only the start is compared, so whatever follows "malformed JSON: " is left open.
    const char* error;  // the start of the expected message
  };
  // Range cases sit just past a limit: -1.29e2 is -129, one below the 8-bit minimum. The path
  // shows how far reading had come: 01 fails inside i32 and names it, while a missing colon leaves
  // the path empty. An empty map key gives "counts." with nothing after the dot, and key "12x" is
  // no integer whereas "256" is one that does not fit a byte.
  const Case cases[] = {
      {R"({"i32": "7"})", "i32: expected an integer"},
      {R"({"items": [{"count": 1}, {"count": 1.5}]})", "items[1].count: expected an integer"},
      {R"({"grid": [[1], [2, true]]})", "grid[1][1]: expected an integer"},
      {R"({"i8": 128})", "i8: integer out of range -128..127"},
      {R"({"i8": -1.29e2})", "i8: integer out of range -128..127"},
      {R"({"u8": -1})", "u8: integer out of range 0..255"},
      {R"({"u32": 4294967296})", "u32: integer out of range 0..4294967295"},
      {R"({"i64": 9223372036854775808})",
       "i64: integer out of range -9223372036854775808..9223372036854775807"},
      {R"({"u64": 18446744073709551616})", "u64: integer out of range 0..18446744073709551615"},
      {R"({"u64": -1})", "u64: integer out of range 0..18446744073709551615"},
      {R"({"f": 3.5e38})", "f: number out of float range"},
      {R"({"f": "nan"})", "f: expected a number"},
      {R"({"d": [1]})", "d: expected a number"},
      {R"({"flag": 1})", "flag: expected true or false"},
      {R"({"text": 5})", "text: expected a string"},
      {R"({"note": false})", "note: expected a string or null"},
      {R"({"item": []})", "item: expected an object"},
      {R"({"items": {}})", "items: expected an array"},
      {R"({"counts": {"a": "b"}})", "counts.a: expected an integer"},
      {R"({"counts": {"": "b"}})", "counts.: expected an integer"},
      {R"({"names": {"12x": "b"}})", "names.12x: expected an integer map key"},
      {R"({"byByte": {"256": {}}})", "byByte.256: map key integer out of range 0..255"},
      {R"([1])", "expected an object"},
      {R"(42)", "expected an object"},
      {R"({"i32": 01})", "i32: malformed JSON: "},
      {R"({"i32": 1,})", "malformed JSON: "},
      {R"({"i32" 1})", "malformed JSON: "},
      {R"({"unknown": [tru]})", "unknown[0]: malformed JSON: "},
      {R"({"unknown": {"a": nul}})", "unknown.a: malformed JSON: "},
      {R"({"unknown": "\x"})", "unknown: malformed JSON: "},
      {"{\"text\": \"\xff\"}", "malformed JSON: "},
      {R"({"i32": 1)", "i32: malformed JSON: "},
      {R"({"item": {"count": 1})", "malformed JSON: "},
      {R"({"items": [{"count": 1}, {"count": 2}})", "items: malformed JSON: "},
      {R"({"unknown": [1, {"a": 2]})", "unknown[1]: malformed JSON: "},
      {R"({"i32": 1}})", "malformed JSON: "},
      {R"({"i32": 1} {})", "malformed JSON: "},
      {R"({} x)", "malformed JSON: "},
      {"", "malformed JSON: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    AllKinds value;
    const engine::Status result = engine::ReadJson(c.json, value);
    EXPECT_FALSE(result.ok());
    // Matching from the start also proves that the path is absent where the expected text begins
    // with the reason.
    EXPECT_THAT(result.Message(), StartsWith(c.error));
  }
}

// Member names and map keys in a path come from the input, so control characters in them must
// appear as escapes and their length must be limited before they reach a message.
TEST(FieldsJsonTest, ErrorsShowTheDocumentsNamesEscapedAndCut) {
  const std::string longName(11000, 'n');
  const std::string k60(60, 'k');
  std::string deepPath = "[tru]";
  // Wraps the faulty list in 100 objects, each under a 60-letter key, so the full path would be
  // over 6000 characters long.
  for (int i = 0; i < 100; ++i) deepPath = R"({")" + k60 + R"(":)" + deepPath + "}";
  struct Case {
    const char* label;
    std::string json;
    std::string error;  // the start of the expected message
  };
  // Expected texts in raw literals hold a real backslash: the key's escape is decoded to a line
  // feed, then shown again as backslash and n. A key of 11000 letters is cut to 64 plus dots. The
  // deep path keeps its first names and its last three, so both the start and the place of the
  // fault stay visible.
  const std::vector<Case> cases = {
      {"line feed", R"({"a\nb": [tru]})", R"(a\nb[0]: malformed JSON: )"},
      {"carriage return and tab", R"({"x\r\ty": [tru]})", R"(x\r\ty[0]: malformed JSON: )"},
      {"escape sequence in a map key", R"({"counts": {"\u001b[2J": "x"}})",
       R"(counts.\u001b[2J: expected an integer)"},
      {"backslash stays distinct from an escape", R"({"a\\nb": [tru]})", R"(a\\nb[0]: malformed JSON: )"},
      {"line separator and C1 control", R"({"counts": {"a\u2028b\u009b": "x"}})",
       R"(counts.a\u2028b\u009b: expected an integer)"},
      {"non-ASCII stays readable",
       "{\"counts\": {\"gr\xc3\xb6\xc3\x9f"
       "e \xe5\x90\x8d\": \"x\"}}",
       "counts.gr\xc3\xb6\xc3\x9f"
       "e \xe5\x90\x8d: expected an integer"},
      {"very long name", R"({")" + longName + R"(": [tru]})",
       std::string(64, 'n') + "...[0]: malformed JSON: "},
      {"deep path of long names", R"({"unknown":)" + deepPath + "}",
       "unknown." + k60 + "." + k60 + "." + k60 + "...." + k60 + "." + k60 + "." + k60 +
           "[0]: malformed JSON: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AllKinds value;
    const engine::Status result = engine::ReadJson(c.json, value);
    ASSERT_FALSE(result.ok());
    EXPECT_THAT(result.Message(), StartsWith(c.error));
    // The deep path case already expects 397 characters before the parser's own detail, which
    // leaves about 200 for that detail.
    EXPECT_LT(result.Message().size(), 600u);
    // The cast matters because char may be signed; UTF-8 bytes from 0x80 up would then be negative
    // and fail the comparison.
    for (const char byte : result.Message()) EXPECT_GE(static_cast<unsigned char>(byte), 0x20) << result.Message();
  }
}

// Input decides how deep it nests, so both the path that fills described fields and the one that
// skips unknown members need a limit that ends in an error, not in an exhausted stack.
TEST(FieldsJsonTest, NestingIsBoundedWhetherDescribedOrSkipped) {
  Tree tree;
  // A tree level costs two JSON levels, an object and its array, so 60 of them plus the leaf
  // object make 121, which must still be accepted.
  const std::string shallow = Nested(R"({"children":[)", "]}", 60, R"({"value":1})");
  ASSERT_TRUE(engine::ReadJson(shallow, tree).ok());
  const Tree* leaf = &tree;
  // at() throws if a level is missing, so a tree that came out too short fails the test instead of
  // reading past the end of a vector.
  for (int i = 0; i < 60; ++i) leaf = &leaf->children.at(0);
  EXPECT_EQ(leaf->value, 1);

  // 100 tree levels plus the innermost object make 201 JSON levels, which must be refused.
  const std::string deepTree = Nested(R"({"children":[)", "]}", 100, "{}");
  EXPECT_THAT(engine::ReadJson(deepTree, tree).Message(), HasSubstr("nested deeper than"));
  // Tree has no "unknown" field, so these values are skipped, once as arrays and once as objects.
  // At 100000 levels, plain recursion without a limit could run out of stack.
  for (const std::string& skipped : {R"({"unknown":)" + Nested("[", "]", 100000, "") + "}",
                                     R"({"unknown":)" + Nested(R"({"a":)", "}", 100000, "1") + "}"}) {
    const engine::Status result = engine::ReadJson(skipped, tree);
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.Message().empty());
  }
}

TEST(FieldsJsonTest, TablesReadAsListsOfRecordsAndNameTheFailingRow) {
  // Built without spaces and with name before count, exactly as the compact writer prints it, so
  // the same text can be compared with the output below.
  std::string json = "[";
  for (int i = 0; i < 1000; ++i) {
    if (i > 0) json += ',';
    json += R"({"name":"row)" + std::to_string(i) + R"(","count":)" + std::to_string(i) + "}";
  }
  json += "]";
  // The stale row must vanish: appending to it would give 1001 rows.
  std::vector<Item> rows = {{"stale", 1}};
  ASSERT_TRUE(engine::ReadJson(json, rows).ok());
  ASSERT_EQ(rows.size(), 1000u);
  EXPECT_EQ(rows[999], (Item{"row999", 999}));
  EXPECT_EQ(engine::WriteJson(rows), json);

  // The list is the document itself, so the path begins with the row's index; [2] is the third
  // row.
  EXPECT_EQ(engine::ReadJson(R"([{"count":1},{"count":2},{"count":"3"}])", rows).Message(),
            "[2].count: expected an integer");
  EXPECT_EQ(engine::ReadJson(R"({"count":1})", rows).Message(), "expected an array");
}

TEST(FieldsJsonTest, PrettyOutputPutsOneMemberPerLine) {
  struct Shape {
    Item item{"x", 1};
    std::vector<std::int32_t> list{1, 2};
    std::vector<Item> none;
    // A negative key shows that integer keys are quoted with their sign, and the empty optional
    // shows that null is written, not left out.
    std::map<std::int32_t, std::optional<std::string>> byId{{-1, std::nullopt}, {2, "two"}};
    std::map<std::string, bool> empty;
    static const engine::RecordType& Fields() {
      using engine::Field;
      static const engine::RecordType type = engine::Record<Shape>(
          "Shape", {Field<&Shape::item>("item"), Field<&Shape::list>("list"), Field<&Shape::none>("none"),
                    Field<&Shape::byId>("byId"), Field<&Shape::empty>("empty")});
      return type;
    }
  };
  const Shape shape;
  EXPECT_EQ(
      engine::WriteJson(shape),
      R"({"item":{"name":"x","count":1},"list":[1,2],"none":[],"byId":{"-1":null,"2":"two"},"empty":{}})");
  // Each level is indented by three more spaces, so members of item stand at six. List elements
  // and map entries get lines of their own too, but empty lists and maps stay closed on one line.
  EXPECT_EQ(engine::WriteJson(shape, {3}), R"({
   "item": {
      "name": "x",
      "count": 1
   },
   "list": [
      1,
      2
   ],
   "none": [],
   "byId": {
      "-1": null,
      "2": "two"
   },
   "empty": {}
})");
}

TEST(FieldsJsonTest, StringsEscapeQuotesBackslashesAndControlCharactersOnly) {
  Item item{std::string("\"\\\b\n\x1f\0/\x7f\xc3\xa9", 10), 0};
  EXPECT_EQ(engine::WriteJson(item), R"({"name":"\"\\\u0008\u000a\u001f\u0000/)"
                                     "\x7f\xc3\xa9"
                                     R"(","count":0})");
}

// Texts are scanned eight bytes at a time: a character that needs escaping is found at
// every position of a word and of the tail after the last whole word, and bytes next to
// those characters (space, '!', '#', '[', ']', DEL) stay as they are.
TEST(FieldsJsonTest, EscapesAreFoundAtEveryPositionOfALongText) {
  const std::string plain = " !#[]\x7f azAZ09 !#[]\x7f azAZ09 !#";  // 29 bytes: three words and a tail
  for (const auto& [special, escaped] : std::vector<std::pair<char, std::string>>{
           {'"', "\\\""}, {'\\', "\\\\"}, {'\x01', "\\u0001"}, {'\x1f', "\\u001f"}, {'\0', "\\u0000"}}) {
    // Positions 0 to 23 fall in the three whole words and 24 to 28 in the tail.
    for (std::size_t at = 0; at < plain.size(); ++at) {
      SCOPED_TRACE(std::to_string(at) + " " + escaped);
      std::string text = plain;
      text[at] = special;
      const Item item{text, 0};
      // At the last position substr(29) starts exactly at the end of the text, which is allowed
      // and yields an empty string.
      EXPECT_EQ(engine::WriteJson(item),
                "{\"name\":\"" + plain.substr(0, at) + escaped + plain.substr(at + 1) + "\",\"count\":0}");
    }
  }
  // Without a character to escape, the text must come out byte for byte, DEL included.
  const Item clean{plain, 0};
  EXPECT_EQ(engine::WriteJson(clean), "{\"name\":\"" + plain + "\",\"count\":0}");
}

TEST(FieldsJsonTest, CopyFieldsCopiesDescribedFieldsDeeplyAndLeavesTheRestAlone) {
  AllKinds from;
  from.text = "copied";
  from.note.reset();
  from.items = {{"a", 1}, {"b", 2}};
  from.names = {{5, "five"}};
  from.byByte = {{1, {"one", 1}}};
  from.SetSecret(3);
  from.notDescribed = 11;
  AllKinds to;
  // Longer than the source list and with other rows, so the copy has to shrink it as well as
  // overwrite it.
  to.items = {{"x", 9}, {"y", 9}, {"z", 9}};
  to.names = {{6, "six"}};
  to.notDescribed = 22;

  engine::CopyFields(AllKinds::Fields(), &from, &to);
  EXPECT_EQ(to.notDescribed, 22);
  // Levels the one member the copy leaves alone; otherwise the full comparison below could never
  // be equal.
  to.notDescribed = from.notDescribed;
  EXPECT_TRUE(to == from);

  // Source and target are the same object here, so a copy that cleared the target before reading
  // the source would lose the lists and maps.
  engine::CopyFields(AllKinds::Fields(), &to, &to);
  EXPECT_TRUE(to == from);
}

TEST(FieldsJsonTest, RecordsRefuseNamesThatCannotBeWrittenOrMatchedAsTheyAre) {
  struct Pair {
    std::int32_t a = 0;
    std::int32_t b = 0;
  };
  // In turn: a duplicate, an empty name, a quote, a backslash and a control character. The last
  // pair has its bad name second, so checking the first field alone is not enough.
  for (const auto& [first, second] : std::vector<std::pair<std::string, std::string>>{
           {"a", "a"}, {"", "b"}, {"a\"", "b"}, {"a\\", "b"}, {"a", "b\n"}}) {
    SCOPED_TRACE(first + "|" + second);
    try {
      // Calls Record directly, without a static, so the names are checked afresh for every pair.
      engine::Record<Pair>("Pair", {engine::Field<&Pair::a>(first), engine::Field<&Pair::b>(second)});
      // Reached only when no exception was thrown. An exception of another type is not caught
      // here, and the test framework reports it as a failure.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      // The refused name is quoted printably.
      for (const char byte : std::string(error.what())) EXPECT_GE(static_cast<unsigned char>(byte), 0x20);
    }
  }
}

// A row whose keys are read in any ASCII case; its names run past one eight-byte word.
struct AnyCaseRow {
  std::int32_t Id = 0;
  std::optional<std::string> DisplayName;
  // The optional separates a null or missing list from an empty one, which a plain vector could
  // not show.
  std::optional<std::vector<std::int32_t>> RewardCounts;
  static const engine::RecordType& Fields() {
    // The last argument makes key matching ignore ASCII case; records built without it match keys
    // exactly.
    static const engine::RecordType type = engine::Record<AnyCaseRow>(
        "AnyCaseRow",
        {engine::Field<&AnyCaseRow::Id>("Id"), engine::Field<&AnyCaseRow::DisplayName>("DisplayName"),
         engine::Field<&AnyCaseRow::RewardCounts>("RewardCounts")},
        engine::KeyMatch::AsciiNoCase);
    return type;
  }
};

TEST(FieldsJsonTest, RecordsThatIgnoreCaseReadKeysInAnyCaseAndTheLastOneWins) {
  struct Case {
    const char* json;
    std::int32_t id;
    std::optional<std::string> name;
    std::optional<std::vector<std::int32_t>> counts;
  };
  const Case cases[] = {
      {R"({"Id":1,"DisplayName":"a","RewardCounts":[1]})", 1, "a", std::vector<std::int32_t>{1}},
      {R"({"id":2,"displayname":"b","rewardcounts":[]})", 2, "b", std::vector<std::int32_t>{}},
      {R"({"REWARDCOUNTS":[3],"ID":3,"DISPLAYNAME":null})", 3, std::nullopt, std::vector<std::int32_t>{3}},
      // Of two spellings of one key the later wins, whichever case either has.
      {R"({"Id":4,"iD":5,"displayName":"x","DisplayName":"y"})", 5, "y", std::nullopt},
      {R"({"rewardCounts":[1,2],"RewardCounts":null,"\u0069d":6})", 6, std::nullopt, std::nullopt},
      // Only ASCII letters fold: "İd" is no spelling of "Id"; a longer or shorter key is none either.
      {R"({"\u0130d":7,"Idx":8,"I":9,"DisplayNam":"z"})", 0, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    AnyCaseRow row;
    const engine::Status result = engine::ReadJson(c.json, row);
    ASSERT_TRUE(result.ok()) << result.Message();
    EXPECT_EQ(row.Id, c.id);
    EXPECT_EQ(row.DisplayName, c.name);
    EXPECT_EQ(row.RewardCounts, c.counts);
  }
  // Errors and the writer name the field as declared.
  AnyCaseRow row;
  std::vector<AnyCaseRow> rows;
  // The document says "id", but the path uses the declared spelling "Id".
  EXPECT_EQ(engine::ReadJson(R"([{"id":"1"}])", rows).Message(), "[0].Id: expected an integer");
  EXPECT_EQ(engine::WriteJson(row), R"({"Id":0,"DisplayName":null,"RewardCounts":null})");
  // A record of exact keys is unchanged.
  Item item;
  // "Name" and "COUNT" count as unknown members here, so the read succeeds and changes nothing.
  ASSERT_TRUE(engine::ReadJson(R"({"Name":"n","COUNT":3})", item).ok());
  EXPECT_EQ(item, (Item{"", 0}));

  // Names equal but for case cannot both be fields of such a record.
  struct Pair {
    std::int32_t a = 0;
    std::int32_t b = 0;
  };
  // With case ignored, one key would match both fields, so the record is refused; the same two
  // names are accepted below when matching is exact.
  EXPECT_THROW(engine::Record<Pair>("Pair", {engine::Field<&Pair::a>("Key"), engine::Field<&Pair::b>("kEY")},
                                    engine::KeyMatch::AsciiNoCase),
               std::invalid_argument);
  EXPECT_NO_THROW(engine::Record<Pair>("Pair", {engine::Field<&Pair::a>("Key"), engine::Field<&Pair::b>("kEY")}));
}

// Three levels of a polymorphic record, each describing only its own members.
class ShapeBase {
 public:
  virtual ~ShapeBase() = default;
  std::string name = "shape";
  // Static and hidden by the derived classes' own versions, so the class named in the call decides
  // which fields are covered, whatever the object's dynamic type is.
  static const engine::RecordType& Fields() {
    static const engine::RecordType type =
        engine::Record<ShapeBase>("ShapeBase", {engine::Field<&ShapeBase::name>("name")});
    return type;
  }
};

class SizedShape : public ShapeBase {
 public:
  std::int32_t size = 0;
  std::vector<Item> parts;
  static const engine::RecordType& Fields() {
    // The second template argument names the base whose fields are taken over, so name is not
    // listed again here.
    static const engine::RecordType type = engine::DerivedRecord<SizedShape, ShapeBase>(
        "SizedShape", {engine::Field<&SizedShape::size>("size"), engine::Field<&SizedShape::parts>("parts")});
    return type;
  }
};

class LabelledShape : public SizedShape {
 public:
  bool shown = false;
  std::string label;
  static const engine::RecordType& Fields() {
    // Naming the direct base is enough, because SizedShape's record already holds the field of
    // ShapeBase.
    static const engine::RecordType type = engine::DerivedRecord<LabelledShape, SizedShape>(
        "LabelledShape",
        {engine::Field<&LabelledShape::shown>("shown"), engine::Field<&LabelledShape::label>("label")});
    return type;
  }
};

TEST(FieldsJsonTest, DerivedRecordsHoldTheirBasesFieldsFirst) {
  std::vector<std::string> names;
  // The first Fields() returns the class's descriptor and the second returns that descriptor's
  // list of fields.
  for (const engine::FieldInfo& field : LabelledShape::Fields().Fields()) names.push_back(field.name);
  EXPECT_EQ(names, (std::vector<std::string>{"name", "size", "parts", "shown", "label"}));
  EXPECT_EQ(LabelledShape::Fields().Name(), "LabelledShape");

  LabelledShape shape;
  // The members arrive in an order unlike the declared one: reading goes by name, while the writer
  // below restores the declared order with the base's fields first.
  ASSERT_TRUE(engine::ReadJson(R"({"label":"l","size":4,"name":"n","parts":[{"name":"p","count":2}],"shown":true})",
                               shape)
                  .ok());
  EXPECT_EQ(shape.name, "n");
  EXPECT_EQ(shape.size, 4);
  EXPECT_EQ(shape.parts, (std::vector<Item>{{"p", 2}}));
  EXPECT_TRUE(shape.shown);
  EXPECT_EQ(shape.label, "l");
  EXPECT_EQ(engine::WriteJson(shape),
            R"({"name":"n","size":4,"parts":[{"name":"p","count":2}],"shown":true,"label":"l"})");

  LabelledShape copy;
  engine::CopyFields(LabelledShape::Fields(), &shape, &copy);
  // The class has no operator==, so equal JSON stands for equal described fields.
  EXPECT_EQ(engine::WriteJson(copy), engine::WriteJson(shape));
}

TEST(FieldsJsonTest, GenericCodeWalksValuesThroughTheDescriptors) {
  // What an inspector does: find a field by name, check its kind, write through its address.
  AllKinds value;
  const engine::RecordType& type = AllKinds::Fields();
  const engine::FieldInfo* mode = type.Find("mode");
  ASSERT_NE(mode, nullptr);
  // An enum is described by its underlying integer. The check has to come before the store, since
  // the address is untyped and a wrong width would write over neighbouring bytes.
  ASSERT_EQ(mode->type->kind, engine::ValueKind::Int16);
  // The type is given explicitly because -3 alone would be deduced as int, which is wider than the
  // field.
  engine::StoreScalar<std::int16_t>(mode->Address(&value), -3);
  EXPECT_EQ(value.mode, Mode::C);

  const engine::FieldInfo* items = type.Find("items");
  ASSERT_EQ(items->type->kind, engine::ValueKind::List);
  void* list = items->Address(&value);
  const engine::ValueType& element = *items->type->element;
  ASSERT_EQ(element.kind, engine::ValueKind::Record);
  // Appends a default row and returns its address. A later append may make the vector move its
  // elements, so such an address must not be kept across one.
  void* row = items->type->list->append(list);
  const engine::FieldInfo* count = element.record().Find("count");
  engine::StoreScalar<std::int32_t>(count->Address(row), 12);
  EXPECT_EQ(value.items, (std::vector<Item>{{"", 12}}));

  const engine::FieldInfo* names = type.Find("names");
  ASSERT_EQ(names->type->key->kind, engine::ValueKind::Int64);
  // The key is passed by address alone, so its variable must have exactly the type that the kind
  // checked above promises.
  const std::int64_t key = 8;
  *static_cast<std::string*>(names->type->map->insert(names->Address(&value), &key)) = "eight";
  EXPECT_EQ(value.names.at(8), "eight");
  // An unknown name gives null, so the result of Find must be checked before use when the name may
  // be absent.
  EXPECT_EQ(type.Find("missing"), nullptr);
}

}  // namespace
