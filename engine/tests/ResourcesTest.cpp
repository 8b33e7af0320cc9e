/*
 * Checks how resource paths are turned into files and cached objects, and how settings and scene
 * templates are read from JSON. A path has no extension: the requested type supplies the
 * candidates, Locate answers with the file and Load with a shared object. Read-only fixtures serve
 * most tests, while those that need odd bytes, links or clashing names write their own files into
 * a temporary folder. Log sinks are set up before the calls they watch, because both silence for a
 * missing resource and the number of errors for a bad one are part of what is checked.
 */
#include "engine/Fields.h"
#include "engine/Resources.h"
#include "engine/SceneTemplate.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/SourceTree.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::LogType;
using engine::ResourceKind;
using engine::Resources;
using engine::SceneTemplate;
using engine::TextAsset;

const fs::path kFixtureRoot = testsupport::SourcePath("engine/tests/fixtures/resources");

// Writes by explicit length, so zero bytes inside the data survive. A failed ASSERT here returns
// only from this helper and does not stop the calling test.
void WriteFile(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << file;
}

// A settings type as the game declares one.
struct ControllerSettings : engine::SettingsAsset {
  std::string serverUrl = "https://default.invalid";
  std::int32_t timeoutSeconds = 10;
  float ratio = 0.5f;
  std::vector<std::string> channels = {"stable"};

  // The record is built once, on first use, and C++ makes that initialisation thread-safe. The
  // strings are the member names looked up in the JSON, so renaming a C++ field alone does not
  // change the file format.
  static const engine::RecordType& Fields() {
    static const engine::RecordType type = engine::Record<ControllerSettings>(
        "ControllerSettings", {
                                  engine::Field<&ControllerSettings::serverUrl>("serverUrl"),
                                  engine::Field<&ControllerSettings::timeoutSeconds>("timeoutSeconds"),
                                  engine::Field<&ControllerSettings::ratio>("ratio"),
                                  engine::Field<&ControllerSettings::channels>("channels"),
                              });
    return type;
  }
};

// Stands in for the template argument of Load, so that one table of cases can mix resource types
// chosen at run time.
enum class Kind { Text, Template, Settings };

// Returns the common base pointer, which is enough for the null and name checks. A new Kind needs
// a case both here and in LocateAs; otherwise it falls through to the empty result.
std::shared_ptr<engine::Object> LoadAs(Resources& resources, Kind kind, std::string_view path) {
  switch (kind) {
    case Kind::Text: return resources.Load<TextAsset>(path);
    case Kind::Template: return resources.Load<SceneTemplate>(path);
    case Kind::Settings: return resources.Load<ControllerSettings>(path);
  }
  return nullptr;
}

// Locate takes the list of extensions instead of a type, so each case must pass the list of the
// same type that LoadAs loads.
std::optional<fs::path> LocateAs(const Resources& resources, Kind kind, std::string_view path) {
  switch (kind) {
    case Kind::Text: return resources.Locate(path, ResourceKind<TextAsset>::kExtensions);
    case Kind::Template: return resources.Locate(path, ResourceKind<SceneTemplate>::kExtensions);
    case Kind::Settings: return resources.Locate(path, ResourceKind<ControllerSettings>::kExtensions);
  }
  return std::nullopt;
}

TEST(ResourcesTest, EachKindFindsTheFirstExistingCandidate) {
  struct Case {
    Kind kind;
    std::string_view path;
    std::string_view expectedFile;  // relative to the root; empty: missing
    std::string_view expectedName;
  };
  // Extensions are appended to the path, not swapped in: "Hotfix.dll" finds "Hotfix.dll.bytes" and
  // keeps its dot in the name. The "Both" rows fix which candidate wins when several exist. Rows
  // with "." , ".." or a doubled slash must reach the same file as the plain spelling. A
  // template's ".prefab.json" is not found as text, nor a bare ".json" as a template.
  const Case cases[] = {
      {Kind::Text, "Configs/Plain", "Configs/Plain.txt", "Plain"},
      {Kind::Text, "Configs/Both", "Configs/Both.txt", "Both"},
      {Kind::Text, "Configs/OnlyJson", "Configs/OnlyJson.json", "OnlyJson"},
      {Kind::Text, "Configs/OnlyFnt", "Configs/OnlyFnt.fnt", "OnlyFnt"},
      {Kind::Text, "Configs/HotfixConfig/Hotfix.dll", "Configs/HotfixConfig/Hotfix.dll.bytes", "Hotfix.dll"},
      {Kind::Text, "Configs/./HotfixConfig//Hotfix.dll", "Configs/HotfixConfig/Hotfix.dll.bytes",
       "Hotfix.dll"},
      {Kind::Text, "Prefabs/../Configs/Plain", "Configs/Plain.txt", "Plain"},
      {Kind::Text, "Configs/Plain.txt", "", ""},  // the extension is never part of the path
      {Kind::Text, "Configs/Missing", "", ""},
      {Kind::Text, "Configs", "", ""},  // a folder is not a resource
      {Kind::Text, "Prefabs/UI/UILoading", "", ""},
      {Kind::Template, "Prefabs/UI/UILoading", "Prefabs/UI/UILoading.prefab.json", "UILoading"},
      {Kind::Template, "Prefabs/Both", "Prefabs/Both.prefab.json", "Both"},
      {Kind::Template, "Prefabs/Legacy", "Prefabs/Legacy.prefab", "Legacy"},
      {Kind::Template, "Configs/OnlyJson", "", ""},
      {Kind::Settings, "Settings/ConfigurationController", "Settings/ConfigurationController.json",
       "ConfigurationController"},
      {Kind::Settings, "Settings/Legacy", "Settings/Legacy.asset", "Legacy"},
      {Kind::Settings, "Settings/Missing", "", ""},
  };
  // Covers the whole table, so the check after the loop would catch a message logged by any row.
  testsupport::CapturingLogSink sink;
  Resources resources(kFixtureRoot);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Both calls are made for each row, so finding a file and loading it cannot drift apart.
    const std::optional<fs::path> located = LocateAs(resources, c.kind, c.path);
    const std::shared_ptr<engine::Object> asset = LoadAs(resources, c.kind, c.path);
    if (c.expectedFile.empty()) {
      EXPECT_FALSE(located.has_value());
      EXPECT_EQ(asset, nullptr);
    } else {
      EXPECT_EQ(located, kFixtureRoot / c.expectedFile);
      ASSERT_NE(asset, nullptr);
      EXPECT_EQ(asset->Name(), c.expectedName);
    }
  }
  EXPECT_TRUE(sink.Lines().empty()) << "a missing resource is not an error";
}

TEST(ResourcesTest, TextKeepsExactBytesAndDropsOnlyALeadingBom) {
  testsupport::TempDir dir;
  // The length is given explicitly because the data begins with a zero byte, at which a plain C
  // string would end. The byte order mark in the middle is there to be kept: only one at the very
  // start may be dropped.
  const std::string binary("\0\x01\xff\0end\xEF\xBB\xBF\r\n", 11);
  WriteFile(dir / "Data/blob.bytes", binary);
  Resources fixtures(kFixtureRoot);
  Resources generated(dir.Path());

  const auto bom = fixtures.Load<TextAsset>("Configs/Bom");
  ASSERT_NE(bom, nullptr);
  // Bytes() returns the file with its mark, while Text() starts after it.
  EXPECT_EQ(bom->Bytes(), "\xEF\xBB\xBFwith bom");
  EXPECT_EQ(bom->Text(), "with bom");
  EXPECT_EQ(bom->TypeName(), "TextAsset");

  const auto blob = generated.Load<TextAsset>("Data/blob");
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->Bytes(), binary);
  // With no mark at the start, both views are identical, zero bytes included.
  EXPECT_EQ(blob->Text(), binary);
}

TEST(ResourcesTest, PathsLeavingTheRootAreRefusedAndLogged) {
  testsupport::TempDir dir;
  const fs::path root = dir / "root";
  // Every refused path names a file that exists, so a missing refusal would load it.
  WriteFile(dir / "x.txt", "outside");
  WriteFile(dir / "secret/key.txt", "outside");
  WriteFile(root / "a/b.txt", "inside");
  // On a POSIX system the backslash is an ordinary character of the file name, so this is one file
  // in the root and not b.txt inside a.
  WriteFile(root / "a\\b.txt", "inside, but named with a backslash");
  WriteFile(root / "target.txt", "inside");
  // These links lie inside the root but lead out of it. Checking the spelling of the path would
  // let them pass, so the refusal has to look at where the link ends.
  fs::create_symlink(dir / "x.txt", root / "LinkOut.txt");
  fs::create_directory_symlink(dir / "secret", root / "LinkDir");
  fs::create_symlink(root / "target.txt", root / "LinkIn.txt");
  // Kept in a named string because the array below stores only a view of it.
  const std::string absoluteOutside = (dir / "x").string();

  // "a/../../x" steps back to the root and then once more out of it. The empty path and "a/.."
  // both come down to the root folder itself, which is no resource.
  const std::string_view refused[] = {
      "../x", "/etc/passwd", absoluteOutside, "a/../../x", "a\\b", "LinkOut", "LinkDir/key", "", "a/.."};
  Resources resources(root);
  for (std::string_view path : refused) {
    SCOPED_TRACE(path);
    // A new sink for each path keeps the error count below from adding up over the loop.
    testsupport::CapturingLogSink sink(false);
    EXPECT_EQ(resources.Load<TextAsset>(path), nullptr);
    EXPECT_FALSE(resources.Locate(path, ResourceKind<TextAsset>::kExtensions).has_value());
    const std::vector<std::string> errors = sink.Messages(LogType::Error);
    // One error from Load and one from Locate: each call reports the refusal by itself.
    ASSERT_EQ(errors.size(), 2u);
    // The path is quoted in the message, so even the empty one can be recognised, as ''.
    EXPECT_NE(errors[0].find("'" + std::string(path) + "'"), std::string::npos) << errors[0];
  }

  // Links that stay inside the root are fine.
  const auto linked = resources.Load<TextAsset>("LinkIn");
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->Bytes(), "inside");
}

TEST(ResourcesTest, SameObjectWhileHeldNewOneOnceDestroyedOrReleased) {
  Resources resources(kFixtureRoot);
  std::shared_ptr<TextAsset> first = resources.Load<TextAsset>("Configs/Plain");
  ASSERT_NE(first, nullptr);
  // While someone holds the asset, a second load returns the very same object.
  EXPECT_EQ(resources.Load<TextAsset>("Configs/Plain"), first);
  // The cache goes by the cleaned-up path, so another spelling does not create a second copy.
  EXPECT_EQ(resources.Load<TextAsset>("Configs/./Plain"), first);

  // The cache holds no strong reference of its own.
  const std::weak_ptr<TextAsset> weak = first;
  // The id is saved, not the pointer: once the first object is freed, a new one may be given the
  // same address.
  const int firstId = first->GetInstanceID();
  first.reset();
  EXPECT_TRUE(weak.expired());
  std::shared_ptr<TextAsset> second = resources.Load<TextAsset>("Configs/Plain");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->GetInstanceID(), firstId);

  // A destroyed asset reads as empty even while someone still holds its memory.
  engine::DestroyImmediate(second.get());
  const std::shared_ptr<TextAsset> third = resources.Load<TextAsset>("Configs/Plain");
  ASSERT_NE(third, nullptr);
  // Comparing pointers is sound here because second still holds its memory, so the address cannot
  // have been reused.
  EXPECT_NE(third, second);
  EXPECT_FALSE(third->IsDestroyed());
  EXPECT_EQ(third->Text(), "plain text\n");
}

TEST(ResourcesTest, KindsOfOnePathAreCachedApart) {
  // One path can name a text asset and a template (different files); the cache must
  // never hand one out for the other.
  testsupport::TempDir dir;
  WriteFile(dir / "Same.json", "{\"name\": \"FromJson\"}");
  WriteFile(dir / "Same.prefab", "{\"name\": \"FromPrefab\"}");
  Resources resources(dir.Path());
  // The template is loaded first and its result held, so a cache keyed by path alone would already
  // have an entry when the text is asked for.
  const auto asTemplate = resources.Load<SceneTemplate>("Same");
  const auto asText = resources.Load<TextAsset>("Same");
  ASSERT_NE(asTemplate, nullptr);
  ASSERT_NE(asText, nullptr);
  EXPECT_EQ(asTemplate->Root().name, "FromPrefab");
  EXPECT_EQ(asText->Text(), "{\"name\": \"FromJson\"}");
}

TEST(ResourcesTest, ConcurrentLoadsShareOneObject) {
  Resources resources(kFixtureRoot);
  // Sized before the threads start and not resized afterwards, so the references they capture stay
  // valid. Each thread writes only its own slot, which needs no lock.
  std::vector<std::shared_ptr<TextAsset>> results(8);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    threads.emplace_back([&resources, &result] { result = resources.Load<TextAsset>("Configs/OnlyJson"); });
  }
  // Joining comes before any result is read; it also makes the threads' writes visible here.
  for (auto& thread : threads) thread.join();
  // Without this check eight failed loads would pass, as null pointers compare equal.
  ASSERT_NE(results[0], nullptr);
  for (const auto& result : results) EXPECT_EQ(result, results[0]);
}

// ---- Settings ----

TEST(ResourcesTest, SettingsAreFilledByFieldNameKeepingDefaults) {
  testsupport::CapturingLogSink sink;
  Resources resources(kFixtureRoot);
  // The file starts with a byte order mark and has a member the type no longer declares.
  const auto settings = resources.Load<ControllerSettings>("Settings/ConfigurationController");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->serverUrl, "http://127.0.0.1:8080");
  // The file's 30 replaces the declared default of 10.
  EXPECT_EQ(settings->timeoutSeconds, 30);
  EXPECT_EQ(settings->channels, (std::vector<std::string>{"stable", "beta"}));
  EXPECT_EQ(settings->ratio, 0.5f) << "a member missing from the file keeps its default";
  EXPECT_EQ(settings->Name(), "ConfigurationController");
  EXPECT_TRUE(sink.Lines().empty());
  // Settings go through the cache as well: while this object is held, loading again returns it
  // without making another.
  EXPECT_EQ(resources.Load<ControllerSettings>("Settings/ConfigurationController"), settings);
}

TEST(ResourcesTest, UnreadableSettingsAreEmptyAndLoggedWithTheFile) {
  struct Case {
    std::string_view path;
    std::string_view file;
    std::string_view reason;  // a fragment of the reader's message
  };
  // The first file is valid JSON with a value of the wrong type, so the message must name the
  // member. The second cannot be parsed, so there is no member to name.
  const Case cases[] = {
      {"Settings/WrongType", "WrongType.json", "timeoutSeconds"},
      {"Settings/Malformed", "Malformed.json", "malformed"},
  };
  Resources resources(kFixtureRoot);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testsupport::CapturingLogSink sink(false);
    EXPECT_EQ(resources.Load<ControllerSettings>(c.path), nullptr);
    const std::vector<std::string> errors = sink.Messages(LogType::Error);
    // Exactly one error: the failure must not be logged again on its way up through Load.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.file), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
  }
}

// ---- Scene templates ----

TEST(SceneTemplateTest, LoadsNestedNodesWithRawComponentFields) {
  testsupport::CapturingLogSink sink;
  Resources resources(kFixtureRoot);
  const auto loaded = resources.Load<SceneTemplate>("Prefabs/UI/UILoading");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->TypeName(), "SceneTemplate");
  const engine::TemplateNode& root = loaded->Root();
  EXPECT_EQ(root.name, "UILoading");
  EXPECT_TRUE(root.active);
  EXPECT_EQ(root.layer, 5);
  EXPECT_EQ(root.position, (engine::Vector3{1, 2.5f, -3}));
  EXPECT_EQ(root.rotation, (engine::Quaternion{0, 0, 0.7071068f, 0.7071068f}));
  EXPECT_EQ(root.scale, (engine::Vector3{2, 2, 1}));
  // Fatal, since the lines below index into the list and would read past its end if it were
  // shorter.
  ASSERT_EQ(root.components.size(), 2u);
  EXPECT_EQ(root.components[0].type, "FrameBridge");
  EXPECT_EQ(root.components[0].fieldsJson, "{}");
  EXPECT_EQ(root.components[1].type, "LoadingView");
  // Component fields are kept as the text from the file and not interpreted. The 1.50 shows it:
  // parsing and writing the number again would normally drop the trailing zero.
  EXPECT_EQ(root.components[1].fieldsJson, R"({"speed": 1.50, "tags": ["a", "b"], "inner": {"k": null}})");

  ASSERT_EQ(root.children.size(), 2u);
  const engine::TemplateNode& bar = root.children[0];
  EXPECT_EQ(bar.name, "Bar");
  EXPECT_FALSE(bar.active);
  EXPECT_EQ(bar.layer, 0);
  EXPECT_EQ(bar.scale, engine::Vector3::One());
  // Compared by the angle between the two rotations, so small rounding in the quaternion's parts
  // does not matter.
  EXPECT_LT(engine::Quaternion::Angle(bar.rotation, engine::Quaternion::Euler(0, 90, 0)), 1e-3f);
  ASSERT_EQ(bar.children.size(), 1u);
  EXPECT_EQ(bar.children[0].name, "Fill");
  ASSERT_EQ(bar.children[0].components.size(), 1u);
  EXPECT_EQ(bar.children[0].components[0].fieldsJson, "{}");
  EXPECT_EQ(root.children[1].name, "Label");
  EXPECT_EQ(root.children[1].rotation, engine::Quaternion::Identity());
  EXPECT_TRUE(sink.Lines().empty());
}

TEST(SceneTemplateTest, BadTemplatesAreRefusedNamingTheMember) {
  struct Case {
    std::string_view json;
    std::string_view error;  // a fragment of the message
  };
  // Messages carry the path to the faulty value, counted from zero: in "children[1].scale[2]" the
  // first child is fine and the second has a bad third number. Syntax is checked even inside a
  // member the template does not use, and after the closing brace. 1e39 fits a double but exceeds
  // the largest float, about 3.4e38. Giving both rotation and euler is refused even though each is
  // valid alone.
  const Case cases[] = {
      {R"([])", "template: expected an object"},
      {R"("text")", "template: expected an object"},
      {R"({"name": "a")", "malformed JSON"},
      {R"({"name": "a"} {})", "malformed JSON"},
      {R"({"skipped": [1,,2]})", "malformed JSON"},
      {R"({"name": 3})", "name: expected a string"},
      {R"({"active": 1})", "active: expected true or false"},
      {R"({"layer": 1.5})", "layer: expected an integer"},
      {R"({"layer": 32})", "layer: layer out of range"},
      {R"({"position": [1, 2]})", "position: expected an array of 3 numbers"},
      {R"({"scale": [1, 2, 3, 4]})", "scale: expected an array of 3 numbers"},
      {R"({"rotation": [0, 0, 1]})", "rotation: expected an array of 4 numbers"},
      {R"({"rotation": [0, 0, 0, 0]})", "rotation: zero-length quaternion"},
      {R"({"position": [1e39, 0, 0]})", "position[0]: number out of float range"},
      {R"({"children": [{}, {"scale": [1, 1, "x"]}]})", "children[1].scale[2]: expected a number"},
      {R"({"children": {}})", "children: expected an array"},
      {R"({"children": [3]})", "children[0]: expected an object"},
      {R"({"rotation": [0, 0, 0, 1], "euler": [0, 0, 0]})", "euler: give either rotation or euler"},
      {R"({"components": [{"fields": {}}]})", "components[0].type: missing component type"},
      {R"({"components": [{"type": "A", "fields": []}]})", "components[0].fields: expected an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Declared inside the loop so that a message left by an earlier case cannot satisfy this one.
    std::string error;
    EXPECT_FALSE(engine::ParseSceneTemplate(c.json, error).has_value());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(SceneTemplateTest, NestingIsBoundedToTheDepthLimit) {
  // Wraps an empty node in the given number of parents: nested(2) is {"children": [{"children":
  // [{}]}]}, three nodes deep.
  auto nested = [](int levels) {
    std::string json;
    for (int i = 0; i < levels; ++i) json += "{\"children\": [";
    json += "{}";
    for (int i = 0; i < levels; ++i) json += "]}";
    return json;
  };
  std::string error;
  // `levels` wrappers around an empty node make levels + 1 node levels.
  const auto deepest = engine::ParseSceneTemplate(nested(engine::kMaxTemplateDepth - 1), error);
  ASSERT_TRUE(deepest.has_value()) << error;
  // One wrapper more than the deepest accepted template: 64 wrappers make 65 levels.
  EXPECT_FALSE(engine::ParseSceneTemplate(nested(engine::kMaxTemplateDepth), error).has_value());
  // The 64 is written out here, so a change to kMaxTemplateDepth has to be carried over to this
  // text.
  EXPECT_NE(error.find("nested deeper than 64 levels"), std::string::npos) << error;
  // Far past the JSON parser's own limit: refused, no stack overflow.
  EXPECT_FALSE(engine::ParseSceneTemplate(nested(5000), error).has_value());
  // The different message shows that the JSON parser stopped first, before the template's own
  // depth check had a say.
  EXPECT_NE(error.find("malformed JSON"), std::string::npos) << error;
}

TEST(SceneTemplateTest, UnreadableTemplateFileIsEmptyAndLogged) {
  testsupport::CapturingLogSink sink(false);
  Resources resources(kFixtureRoot);
  EXPECT_EQ(resources.Load<SceneTemplate>("Prefabs/Broken"), nullptr);
  const std::vector<std::string> errors = sink.Messages(LogType::Error);
  ASSERT_EQ(errors.size(), 1u);
  // A useful error needs both parts: the file that was read, and below it the path of the member
  // that failed inside it.
  EXPECT_NE(errors[0].find("Broken.prefab.json"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("children[0].position"), std::string::npos) << errors[0];
}

}  // namespace
