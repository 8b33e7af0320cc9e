// The reader's fill mode, containers that describe themselves, the per-field attribute
// word, the writer's options and the documents of several records.
#include "engine/Fields.h"
#include "engine/Json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The name starts as an empty string and not as null, so a test can tell a member set to null from
// one that was never touched.
struct Item {
  std::optional<std::string> name = "";
  std::int32_t count = 0;
  bool operator==(const Item&) const = default;
  // The description is built on the first call and then shared, so references and pointers to it
  // stay valid for the rest of the run.
  static const engine::RecordType& Fields() {
    static const engine::RecordType type = engine::Record<Item>(
        "Item", {engine::Field<&Item::name>("name"), engine::Field<&Item::count>("count")});
    return type;
  }
};

// A list of shared records that describes itself: the records are the elements the
// descriptors see. Counts what its own Add does, which the generic code must never call.
class SharedList {
 public:
  void Add(std::shared_ptr<Item> item) {
    items.push_back(std::move(item));
    ++adds;
  }

  // The pointers must not be null: At and AtConst hand out the bare record, which the generic code
  // then reads or writes. Resize and Append keep this rule by creating a record for each new slot.
  std::vector<std::shared_ptr<Item>> items;
  int adds = 0;

  struct Ops {
    static std::size_t Size(const void* list) { return Self(list).items.size(); }
    static void Clear(void* list) { Self(list).items.clear(); }
    // Growing the vector leaves null pointers in the new slots, so they are filled here. From 2 to
    // 4 elements, slots 2 and 3 get fresh records and the first two keep theirs. When shrinking,
    // the loop does not run.
    static void Resize(void* list, std::size_t count) {
      auto& items = Self(list).items;
      const std::size_t old = items.size();
      items.resize(count);
      for (std::size_t i = old; i < count; ++i) items[i] = std::make_shared<Item>();
    }
    static void Reserve(void* list, std::size_t count) { Self(list).items.reserve(count); }
    // Returns the record and not the slot that holds it. The address therefore survives a later
    // reallocation of the vector, which moves only the shared pointers.
    static void* Append(void* list) { return Self(list).items.emplace_back(std::make_shared<Item>()).get(); }
    static void* At(void* list, std::size_t index) { return Self(list).items[index].get(); }
    static const void* AtConst(const void* list, std::size_t index) { return Self(list).items[index].get(); }
    // The operations receive the container as an untyped pointer. The cast is right only because
    // DescribeType attaches these operations to this one class.
    static SharedList& Self(void* list) { return *static_cast<SharedList*>(list); }
    static const SharedList& Self(const void* list) { return *static_cast<const SharedList*>(list); }
    static constexpr engine::ListOps kOps{&Size, &Clear, &Resize, &Reserve, &Append, &At, &AtConst, nullptr};
  };
  // The element type is named as Item although the vector holds shared pointers. It has to match
  // what At and Append return, so the sharing stays invisible to the generic code and the JSON
  // shows plain records.
  static constexpr engine::ValueType DescribeType() {
    return {engine::ValueKind::List, nullptr, &engine::TypeOf<Item>(), nullptr, &Ops::kOps};
  }
};

// A map of shared records by integer key that describes itself.
class SharedMap {
 public:
  std::map<std::int32_t, std::shared_ptr<Item>> entries;

  struct Ops {
    using Map = std::map<std::int32_t, std::shared_ptr<Item>>;
    static Map& Of(void* map) { return static_cast<SharedMap*>(map)->entries; }
    static const Map& Of(const void* map) { return static_cast<const SharedMap*>(map)->entries; }
    static std::size_t Size(const void* map) { return Of(map).size(); }
    static void Clear(void* map) { Of(map).clear(); }
    // Finds or creates: a record already under the key is returned with its contents. A new key
    // first gets a null pointer from operator[], which is replaced by a fresh record before
    // anything is handed out.
    static void* Insert(void* map, const void* key) {
      auto& slot = Of(map)[engine::LoadScalar<std::int32_t>(key)];
      if (slot == nullptr) slot = std::make_shared<Item>();
      return slot.get();
    }
    // Visits in ascending key order, as std::map iterates, and passes the record itself, so the
    // visitor sees the same value type that DescribeType names.
    static void ForEach(const void* map, void* context, void (*visit)(void*, const void*, const void*)) {
      for (const auto& [key, value] : Of(map)) visit(context, &key, value.get());
    }
    // Unlike Insert, this drops what the key held and starts from a default record. Reading
    // {"count": 8} over {"one", 1} thus gives {"", 8}, where Insert would have left {"one", 8}.
    // Other owners of the old record keep it unchanged.
    static void* Replace(void* map, const void* key) {
      auto& slot = Of(map)[engine::LoadScalar<std::int32_t>(key)];
      slot = std::make_shared<Item>();
      return slot.get();
    }
    static constexpr engine::MapOps kOps{&Size, &Clear, &Insert, &ForEach, &Replace};
  };
  // The value type is the record behind the pointer, and the key type is the std::int32_t that
  // Insert and Replace load from the key's address.
  static constexpr engine::ValueType DescribeType() {
    return {engine::ValueKind::Map, nullptr, &engine::TypeOf<Item>(), &engine::TypeOf<std::int32_t>(), nullptr,
            &Ops::kOps};
  }
};

// One member for each shape the reader and writer handle. The scalars start at values other than
// empty or zero, so a member that was left alone can be told from one that was reset.
struct Holder {
  std::optional<std::string> note = "set";
  std::string plain = "plain";
  std::int32_t number = 1;
  Item item;
  std::vector<std::int32_t> numbers;
  std::vector<std::optional<std::string>> texts;
  std::map<std::int32_t, bool> flags;
  std::map<std::string, Item> byName;
  std::map<std::string, std::optional<std::string>> notes;
  SharedList shared;
  SharedMap sharedById;

  static constexpr std::uint32_t kMarked = 0x5;
  static const engine::RecordType& Fields() {
    using engine::Field;
    // The order of this list is the order in which the members are written, and several tests
    // compare the start of the JSON with it. Only note carries an attribute word.
    static const engine::RecordType type = engine::Record<Holder>(
        "Holder", {Field<&Holder::note>("note", kMarked), Field<&Holder::plain>("plain"),
                   Field<&Holder::number>("number"), Field<&Holder::item>("item"),
                   Field<&Holder::numbers>("numbers"), Field<&Holder::texts>("texts"),
                   Field<&Holder::flags>("flags"), Field<&Holder::byName>("byName"),
                   Field<&Holder::notes>("notes"), Field<&Holder::shared>("shared"),
                   Field<&Holder::sharedById>("sharedById")});
    return type;
  }
};

// The same document read both ways: filling keeps and appends, the default read replaces.
TEST(FieldsFillTest, FillAppendsListsReplacesMapValuesAndSkipsNullMembers) {
  const char* document = R"({
      "note": null, "plain": null, "number": 9, "item": {"count": 4},
      "numbers": [3, 4], "texts": [null, "b"],
      "flags": {"7": true}, "byName": {"a": {"count": 2}},
      "notes": {"n": null},
      "shared": [{"name": "new"}], "sharedById": {"1": {"count": 8}}
    })";
  // Holds what is compared per mode. The records under "a" and 1 come out the same in both modes,
  // because a map value is replaced even when filling; the other members differ.
  struct Expected {
    std::optional<std::string> note;
    std::vector<std::int32_t> numbers;
    std::vector<std::optional<std::string>> texts;
    std::map<std::int32_t, bool> flags;
    Item byNameA;
    std::size_t byNameCount;
    std::size_t notesCount;
    std::vector<std::string> shared;
    Item sharedOne;
  };
  struct Case {
    const char* name;
    bool fill;
    Expected expected;
  };
  const Case cases[] = {
      {"fill",
       true,
       {"set",
        {1, 2, 3, 4},
        {"a", std::nullopt, "b"},
        {{5, false}, {7, true}},
        {"", 2},  // a fresh record, not the old one with its name
        2,
        2,
        {"old", "new"},
        {"", 8}}},
      {"replace", false, {std::nullopt, {3, 4}, {std::nullopt, "b"}, {{7, true}}, {"", 2}, 1, 1, {"new"}, {"", 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Holder holder;
    // Each list and map starts with something the document does not repeat, such as key 5 or "z".
    // Filling keeps these and the default read drops them, which gives a byName size of 2 against
    // 1.
    holder.numbers = {1, 2};
    holder.texts = {"a"};
    holder.flags = {{5, false}};
    holder.byName = {{"a", {"kept", 1}}, {"z", {}}};
    holder.notes = {{"m", "x"}};
    holder.shared.items = {std::make_shared<Item>(Item{"old", 0})};
    holder.sharedById.entries = {{1, std::make_shared<Item>(Item{"one", 1})}};
    const engine::Status result = engine::ReadJson(document, holder, {.fill = c.fill});
    ASSERT_TRUE(result.ok()) << result.Message();
    EXPECT_EQ(holder.note, c.expected.note);
    EXPECT_EQ(holder.plain, "plain");  // null leaves a plain string alone either way
    EXPECT_EQ(holder.number, 9);
    EXPECT_EQ(holder.item, (Item{"", 4}));  // nested records are filled in place either way
    EXPECT_EQ(holder.numbers, c.expected.numbers);
    EXPECT_EQ(holder.texts, c.expected.texts);
    EXPECT_EQ(holder.flags, c.expected.flags);
    EXPECT_EQ(holder.byName["a"], c.expected.byNameA);
    EXPECT_EQ(holder.byName.size(), c.expected.byNameCount);
    // The size is taken before the lookup that follows, because operator[] would add a missing "n"
    // and change the count.
    EXPECT_EQ(holder.notes.size(), c.expected.notesCount);
    EXPECT_EQ(holder.notes["n"], std::nullopt);  // a null inside a map stays null
    std::vector<std::string> names;
    // A null name is given a visible text, so it would show up as a mismatch instead of passing
    // for an empty one.
    for (const auto& item : holder.shared.items) names.push_back(item->name.value_or("<null>"));
    EXPECT_EQ(names, c.expected.shared);
    EXPECT_EQ(*holder.sharedById.entries.at(1), c.expected.sharedOne);
    EXPECT_EQ(holder.shared.adds, 0);  // the plain operations only
  }
}

TEST(FieldsFillTest, FillingAnEmptyDocumentChangesNothingAndAFailureKeepsWhatCameBefore) {
  Holder holder;
  holder.numbers = {1};
  ASSERT_TRUE(engine::ReadJson("{}", holder, {.fill = true}).ok());
  EXPECT_EQ(holder.note, "set");
  EXPECT_EQ(holder.numbers, (std::vector<std::int32_t>{1}));

  // Members are applied in document order. The number is stored, 2 is appended after the existing
  // 1, "x" stops the read, and "plain", which comes later, is never reached.
  const engine::Status result =
      engine::ReadJson(R"({"number": 5, "numbers": [2, "x"], "plain": "late"})", holder, {.fill = true});
  EXPECT_FALSE(result.ok());
  // The index counts elements of the document's array, not of the member. "x" is element 1 there,
  // although the list already held one value before the read.
  EXPECT_EQ(result.Message(), "numbers[1]: expected an integer");
  EXPECT_EQ(holder.number, 5);
  ASSERT_GE(holder.numbers.size(), 2u);  // the element that failed may stand at its default
  EXPECT_EQ(holder.numbers[1], 2);
  EXPECT_EQ(holder.plain, "plain");

  // An integer map takes its keys from JSON strings, so a key that is not a number is an error of
  // its own, reported with the key's text in the path.
  const engine::Status badKey = engine::ReadJson(R"({"flags": {"x": true}})", holder, {.fill = true});
  EXPECT_EQ(badKey.Message(), "flags.x: expected an integer map key");
}

TEST(FieldsFillTest, SelfDescribedContainersRoundTripAndCopyDeeply) {
  Holder original;
  // The second record has a null name and the map a negative key, so the round trip also covers
  // null inside a shared record and a sign in a key that JSON stores as text.
  original.shared.items = {std::make_shared<Item>(Item{"a", 1}), std::make_shared<Item>(Item{std::nullopt, 2})};
  original.sharedById.entries = {{-3, std::make_shared<Item>(Item{"neg", 3})}};
  const std::string json = engine::WriteJson(original);
  EXPECT_THAT(json, HasSubstr(R"("shared":[{"name":"a","count":1},{"name":null,"count":2}])"));
  EXPECT_THAT(json, HasSubstr(R"("sharedById":{"-3":{"name":"neg","count":3}})"));

  Holder read;
  ASSERT_TRUE(engine::ReadJson(json, read).ok());
  ASSERT_EQ(read.shared.items.size(), 2u);
  EXPECT_EQ(*read.shared.items[1], (Item{std::nullopt, 2}));
  EXPECT_EQ(*read.sharedById.entries.at(-3), (Item{"neg", 3}));

  Holder copy;
  // The copy works on untyped pointers, so both objects must be of the type that the description
  // belongs to.
  engine::CopyFields(Holder::Fields(), &original, &copy);
  ASSERT_EQ(copy.shared.items.size(), 2u);
  // Comparing shared pointers compares addresses, so this fails if the copy merely shared the
  // records. The dereferenced comparison after it checks their contents through Item's operator==.
  EXPECT_NE(copy.shared.items[0], original.shared.items[0]);  // new records, same contents
  EXPECT_EQ(*copy.shared.items[0], *original.shared.items[0]);
  EXPECT_NE(copy.sharedById.entries.at(-3), original.sharedById.entries.at(-3));
  EXPECT_EQ(*copy.sharedById.entries.at(-3), *original.sharedById.entries.at(-3));
}

TEST(FieldsFillTest, TheAttributeWordIsKeptAndChangesNothingElse) {
  const engine::FieldInfo* note = Holder::Fields().Find("note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->attributes, Holder::kMarked);
  EXPECT_EQ(Holder::Fields().Find("plain")->attributes, 0u);
  // The marked member is still written first, in the same form as the unmarked one after it.
  EXPECT_THAT(engine::WriteJson(Holder{}), StartsWith(R"({"note":"set","plain":"plain",)"));
}

TEST(FieldsFillTest, OmittingNullsLeavesOutRecordMembersOnly) {
  Holder holder;
  holder.note.reset();
  holder.item.name.reset();
  holder.texts = {std::nullopt};
  holder.notes = {{"n", std::nullopt}};
  // The option reaches into nested records, so item loses its name as well. List elements and map
  // values stay as null: dropping one would shift the positions after it or lose a key.
  const std::string omitted = engine::WriteJson(holder, {.omitNullMembers = true});
  EXPECT_THAT(omitted, StartsWith(R"({"plain":"plain","number":1,"item":{"count":0},)"));
  EXPECT_THAT(omitted, HasSubstr(R"("texts":[null])"));
  EXPECT_THAT(omitted, HasSubstr(R"("notes":{"n":null})"));
  EXPECT_THAT(engine::WriteJson(holder), StartsWith(R"({"note":null,)"));

  Item empty{std::nullopt, 0};
  struct OnlyText {
    std::optional<std::string> text;
    static const engine::RecordType& Fields() {
      static const engine::RecordType type =
          engine::Record<OnlyText>("OnlyText", {engine::Field<&OnlyText::text>("text")});
      return type;
    }
  };
  EXPECT_EQ(engine::WriteJson(OnlyText{}, {.omitNullMembers = true}), "{}");
  // When no member is left, the indented form stays on one line as well, with no line break
  // between the braces.
  EXPECT_EQ(engine::WriteJson(OnlyText{}, {.indent = 2, .omitNullMembers = true}), "{}");
  // A count of 0 is a value and is still written. The skipped name before it leaves neither a
  // comma nor an empty line.
  EXPECT_EQ(engine::WriteJson(empty, {.indent = 2, .omitNullMembers = true}), "{\n  \"count\": 0\n}");
}

TEST(FieldsFillTest, InvalidUtf8IsReplacedSoThatTheDocumentReadsBack) {
  struct Case {
    const char* name;
    std::string text;
    std::string written;  // the string's JSON text, quotes included
  };
  // The UTF-8 form of U+FFFD, the replacement character.
  const std::string fffd = "\xEF\xBF\xBD";
  // A sequence that is merely cut short gives one replacement: E2 82 becomes one. Where the second
  // byte can't follow the first, each byte gives its own: after ED only 80 to 9F may follow, so ED
  // A0 80 becomes three. C0 and FF can't start a sequence at all.
  const Case cases[] = {
      {"well formed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"lone continuation", "a\x80z", "\"a" + fffd + "z\""},
      {"truncated at the end", "a\xE2\x82", "\"a" + fffd + "\""},
      {"truncated before ASCII", "\xE2\x82z", "\"" + fffd + "z\""},
      {"overlong", "\xC0\x80", "\"" + fffd + fffd + "\""},
      {"surrogate", "\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},
      {"invalid lead byte", "\xFF", "\"" + fffd + "\""},
      {"escapes still apply", "\"\x01\x80", "\"\\\"\\u0001" + fffd + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Holder holder;
    holder.note = c.text;
    // The text serves as key and as value, since the two are written separately and both have to
    // come out valid.
    holder.notes = {{c.text, c.text}};
    const std::string json = engine::WriteJson(holder, {.replaceInvalidUtf8 = true});
    EXPECT_THAT(json, StartsWith("{\"note\":" + c.written + ","));
    EXPECT_THAT(json, HasSubstr("\"notes\":{" + c.written + ":" + c.written + "}"));
    Holder read;
    const engine::Status result = engine::ReadJson(json, read);
    ASSERT_TRUE(result.ok()) << result.Message();
  }
  // Without the option the byte goes out as it is, so such a document need not be valid UTF-8.
  Holder raw;
  raw.note = "\x80";
  EXPECT_THAT(engine::WriteJson(raw), StartsWith("{\"note\":\"\x80\","));  // the default copies bytes
}

struct Other {
  std::int64_t big = 0;
  static const engine::RecordType& Fields() {
    static const engine::RecordType type = engine::Record<Other>("Other", {engine::Field<&Other::big>("big")});
    return type;
  }
};

TEST(FieldsFillTest, ObjectsOfSeveralRecordsWriteInOrderAndReadByName) {
  Item item{"first", 1};
  Other other{-5};
  // Each entry names a member and points to a description and a record. The array owns neither,
  // and the description must be that of the record's type, as the pointer itself does not carry
  // it.
  const engine::JsonRecordMember members[] = {{"Item", &Item::Fields(), &item}, {"Other", &Other::Fields(), &other}};
  const std::string json = engine::WriteJsonObject(members);
  EXPECT_EQ(json, R"({"Item":{"name":"first","count":1},"Other":{"big":-5}})");
  EXPECT_EQ(engine::WriteJsonObject({}), "{}");
  // The span passes on the first entry only, and the record inside is indented one level deeper
  // than its name.
  EXPECT_EQ(engine::WriteJsonObject(std::span(members, 1), {.indent = 2}),
            "{\n  \"Item\": {\n    \"name\": \"first\",\n    \"count\": 1\n  }\n}");

  Item readItem{"kept", 7};
  Other readOther{3};
  const engine::JsonRecordMember targets[] = {{"Item", &Item::Fields(), &readItem},
                                              {"Other", &Other::Fields(), &readOther}};
  // The members come in another order than the targets and are matched by name. The unknown one is
  // skipped together with everything nested in it.
  ASSERT_TRUE(engine::ReadJsonObject(R"({"Unknown": {"x": [1]}, "Other": {"big": 9}, "Item": null})", targets).ok());
  EXPECT_EQ(readItem, (Item{"kept", 7}));  // null and missing members leave a record alone
  EXPECT_EQ(readOther.big, 9);

  struct Bad {
    const char* json;
    const char* error;
  };
  // An error inside a record carries the path from the member's name down, while one about the
  // root has no path. In the last case the fault comes after the closing brace, so text after the
  // document is refused too.
  const Bad bad[] = {
      {R"({"Other": {"big": "x"}})", "Other.big: expected an integer"},
      {R"({"Item": 3})", "Item: expected an object"},
      {R"([])", "expected an object"},
      {R"({"Other": {"big": 1}} x)", "malformed JSON: "},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.json);
    const engine::Status result = engine::ReadJsonObject(b.json, targets);
    EXPECT_FALSE(result.ok());
    EXPECT_THAT(result.Message(), StartsWith(b.error));
  }
}

TEST(FieldsFillTest, RecordsUnderOneMemberReadAndTellWhichTheDocumentNamed) {
  struct Case {
    const char* name;
    const char* json;
    bool found;
    bool itemNamed;
    bool otherNamed;
    Item item;
    std::int64_t big;
  };
  // A record counts as named when its member is present and not null: "Item": {} sets the flag
  // although it changes nothing, and "Other": null does not. Records are looked for only under
  // "Records", so the same names at the root are ignored, and a "Records" that is null or an array
  // counts as not found.
  const Case cases[] = {
      {"records under the member", R"({"before":[1,{"x":null}],"Records":{"Item":{"count":2},"Other":null,
          "Unknown":{"y":[true]}},"after":"z"})", true, true, false, {"kept", 2}, 3},
      {"both named", R"({"Records":{"Other":{"big":9},"Item":{}}})", true, true, true, {"kept", 7}, 9},
      {"an empty object", R"({"Records":{}})", true, false, false, {"kept", 7}, 3},
      {"no such member", R"({"Item":{"count":1},"Other":{"big":9}})", false, false, false, {"kept", 7}, 3},
      {"the member null", R"({"Records":null})", false, false, false, {"kept", 7}, 3},
      {"the member an array", R"({"Records":[{"Item":{"count":1}}]})", false, false, false, {"kept", 7}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Item item{"kept", 7};
    Other other{3};
    // Both flags start as true, so an expected false can only come from the read, even when the
    // document has no such member.
    bool itemNamed = true;  // set by the read, whatever they held
    bool otherNamed = true;
    const engine::JsonRecordMember members[] = {{"Item", &Item::Fields(), &item, &itemNamed},
                                                {"Other", &Other::Fields(), &other, &otherNamed}};
    // Starts as the opposite of the expected answer, so the check fails if the read never sets it.
    bool found = !c.found;
    const engine::Status result = engine::ReadJsonObject(c.json, "Records", members, &found);
    ASSERT_TRUE(result.ok()) << result.Message();
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(itemNamed, c.itemNamed);
    EXPECT_EQ(otherNamed, c.otherNamed);
    EXPECT_EQ(item, c.item);
    EXPECT_EQ(other.big, c.big);
  }

  // At the root, the same flags.
  Item item;
  Other other;
  bool itemNamed = false;
  bool otherNamed = true;
  const engine::JsonRecordMember members[] = {{"Item", &Item::Fields(), &item, &itemNamed},
                                              {"Other", &Other::Fields(), &other, &otherNamed}};
  // Here the records sit at the root, with no enclosing member. Each flag starts opposite to its
  // expected value, so both must have been written.
  ASSERT_TRUE(engine::ReadJsonObject(R"({"Item":{"count":4},"Other":null})", members).ok());
  EXPECT_TRUE(itemNamed);
  EXPECT_FALSE(otherNamed);

  struct Bad {
    const char* json;
    const char* error;
  };
  // Paths start at the root, so errors under the member begin with "Records". The document is
  // checked even where nothing is stored: the trailing comma in [1,] fails at index 1, and the
  // fault in "Other" is reported although that member lies outside "Records".
  const Bad bad[] = {
      {R"({"Records":{"Other":{"big":"x"}}})", "Records.Other.big: expected an integer"},
      {R"({"Records":{"Item":3}})", "Records.Item: expected an object"},
      {R"({"Records":[1,]})", "Records[1]: malformed JSON"},  // not read, still checked
      {R"({"Other":{"big":[}, "Records":{}})", "Other.big[0]: malformed JSON"},
      {R"([])", "expected an object"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.json);
    bool found = false;
    const engine::Status result = engine::ReadJsonObject(b.json, "Records", members, &found);
    EXPECT_FALSE(result.ok());
    // Only the start is compared, which pins the path and the kind of error but leaves the rest of
    // the message open.
    EXPECT_THAT(result.Message(), StartsWith(b.error));
  }
}

}  // namespace
