/*
 * Checks the bundle container from both sides: what BundleWriter packs must read back through
 * BundleReader from memory and from disk, and containers assembled byte by byte must be refused or
 * fail as the format demands. SampleWriter supplies the well-formed bundles. Handmade builds the
 * others: Directory lays out the entries, and Container puts a header before them and the data
 * after. Since its header fields can be made to disagree with the contents, one container can
 * carry exactly one lie. The last tests put a FileEnv between reader and disk to make reads fail
 * or to swap the file during the open.
 */
#include "engine/Bundle.h"
#include "testsupport/FaultyFileEnv.h"
#include "testsupport/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <fstream>
#include <functional>
#include <optional>

namespace {

using ::testing::HasSubstr;

// The same size and seed give the same bytes, so tests rebuild the expected content instead of
// storing it. The sum is cut to one byte: 'a' yields 97, 128, 159 and so on, which brings in zero
// bytes and bytes above 0x7F.
std::string Sample(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 31);
  return bytes;
}

// The order of the entries matters to callers: index 2 is the name with non-ASCII letters. The
// checks are EXPECT and not ASSERT because ASSERT returns without a value and so does not compile
// in a function that returns one.
engine::BundleWriter SampleWriter() {
  engine::BundleWriter writer("home/icons.ab");
  std::string error;
  EXPECT_TRUE(writer.Add("Icons/Star.png", Sample(5000, 'a'), &error)) << error;
  EXPECT_TRUE(writer.Add("Icons/empty.txt", "", &error)) << error;
  EXPECT_TRUE(writer.Add("Ünïcode name.json", Sample(33, 'q'), &error)) << error;
  return writer;
}

TEST(BundleTest, EntriesReadBackAloneFromBuffersAndFilesPlainOrEnciphered) {
  testsupport::TempDir temp;
  const engine::BundleKey key = engine::BundleKey::FromSecret("settings secret");
  for (const bool enciphered : {false, true}) {
    SCOPED_TRACE(enciphered ? "enciphered" : "plain");
    const std::string bytes = SampleWriter().Finish(enciphered ? &key : nullptr);
    // Both rounds use the same path; truncation keeps the first bundle's bytes out of the second.
    std::ofstream(temp / "b.ab", std::ios::binary | std::ios::trunc) << bytes;
    std::string error;
    // The key is handed over in the plain round as well: a bundle that is not enciphered must open
    // despite it.
    auto fromBuffer = engine::BundleReader::OpenBuffer(bytes, &key, &error);
    auto fromFile = engine::BundleReader::OpenFile(*engine::FileEnv::Default(), temp / "b.ab", &key, &error);
    for (auto* reader : {fromBuffer.get(), fromFile.get()}) {
      ASSERT_NE(reader, nullptr) << error;
      EXPECT_EQ(reader->BundleName(), "home/icons.ab");
      EXPECT_EQ(reader->IsEnciphered(), enciphered);
      ASSERT_EQ(reader->EntryCount(), 3u);
      EXPECT_EQ(reader->EntryName(2), "Ünïcode name.json");
      std::string entry;
      ASSERT_TRUE(reader->Read("Ünïcode name.json", &entry, &error)) << error;
      EXPECT_EQ(entry, Sample(33, 'q'));
      // The string still holds the 33 bytes of the entry before, so an empty entry has to clear
      // it, not merely append nothing.
      ASSERT_TRUE(reader->Read("Icons/empty.txt", &entry, &error));
      EXPECT_EQ(entry, "");
      ASSERT_TRUE(reader->Read("Icons/Star.png", &entry, &error));
      EXPECT_EQ(entry, Sample(5000, 'a'));
      // Names are matched by exact case.
      EXPECT_FALSE(reader->Read("icons/star.png", &entry, &error));
      EXPECT_THAT(error, HasSubstr("has no entry"));
    }
  }
}

TEST(BundleTest, PackingIsReproducibleAndTheKeyMatters) {
  const engine::BundleKey key = engine::BundleKey::FromSecret("one");
  const engine::BundleKey other = engine::BundleKey::FromSecret("two");
  // Each call packs with a new writer, so equal results show that nothing random or time-dependent
  // gets into the container, enciphered or not.
  EXPECT_EQ(SampleWriter().Finish(&key), SampleWriter().Finish(&key));
  EXPECT_EQ(SampleWriter().Finish(), SampleWriter().Finish());
  const std::string enciphered = SampleWriter().Finish(&key);
  EXPECT_NE(enciphered, SampleWriter().Finish(&other));
  // The first 64 plain bytes of an entry must not turn up anywhere in the enciphered bundle.
  EXPECT_EQ(enciphered.find(Sample(5000, 'a').substr(0, 64)), std::string::npos);
  std::string error;
  // A wrong key is noticed while opening, before an entry is asked for, and is told apart from a
  // missing one.
  EXPECT_EQ(engine::BundleReader::OpenBuffer(enciphered, &other, &error), nullptr);
  EXPECT_THAT(error, HasSubstr("wrong key"));
  EXPECT_EQ(engine::BundleReader::OpenBuffer(enciphered, nullptr, &error), nullptr);
  EXPECT_THAT(error, HasSubstr("no key"));
}

TEST(BundleTest, TheWriterRefusesBadAndRepeatedNames) {
  engine::BundleWriter writer("b.ab");
  std::string error;
  EXPECT_TRUE(writer.Add("a", "1", &error));
  // In turn: a repeat of the name just added, an empty name, a line break, an embedded zero byte
  // and a name of 1025 bytes. The explicit length 4 is needed because a string made from the bare
  // literal would end at the zero byte.
  for (const std::string& name : {std::string("a"), std::string(), std::string("x\ny"), std::string("n\0ul", 4),
                                  std::string(1025, 'n')}) {
    EXPECT_FALSE(writer.Add(name, "2", &error));
  }
  // A refused Add leaves no partial entry behind.
  EXPECT_EQ(writer.EntryCount(), 1u);
}

// Little-endian pieces for handmade containers.
template <class T>
std::string Le(T value) {
  std::string out;
  // The width of T decides how many bytes come out, so callers name the type where a field's width
  // matters: 900 as uint16_t becomes 0x84 0x03. Widening to 64 bits first keeps the shift valid
  // for narrow types.
  for (std::size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
  return out;
}

// Returns the raw 32 bytes, the form the directory stores, not hex text.
std::string Sha(const std::string& bytes) {
  unsigned char digest[32];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), 32);
}

// One entry of a handmade directory: its name, where its bytes lie, and the bytes its
// digest is taken of.
struct Item {
  std::string name;
  // Counted from the start of the data that follows the directory, not from the start of the
  // container.
  std::uint64_t offset;
  std::uint64_t size;
  // Feeds the digest only. The data itself is passed to Container separately, so the two can be
  // made to differ.
  std::string bytes;
};

// Plain containers built by hand, in the layout of format `version`: 3 (written now), or 2
// and 1 (read still: a record per entry; in 1 the header carries the directory's digest,
// and an entry's digest covers its bytes alone).
struct Handmade {
  std::uint16_t version;

  std::string Digest(const Item& item) const {
    // From format 2 on the name is hashed with its length in front, so renaming an entry breaks
    // its digest, and name and content cannot trade bytes without changing the input.
    return Sha(version == 1 ? item.bytes : Le<std::uint16_t>(static_cast<std::uint16_t>(item.name.size())) + item.name + item.bytes);
  }
  // Format 3's arrays as given; the digests are those of `items`.
  static std::string Arrays(const std::vector<std::uint32_t>& nameEnds, const std::vector<std::uint64_t>& dataEnds,
                            const std::string& digests, const std::string& names) {
    // Grouped by field, not by entry: 4-byte name ends, 8-byte data ends, 32-byte digests, then
    // the names run together. Two entries therefore take 88 bytes before the first name.
    std::string out;
    for (const std::uint32_t end : nameEnds) out += Le(end);
    for (const std::uint64_t end : dataEnds) out += Le(end);
    return out + digests + names;
  }
  // In format 3 an item's bytes end at its offset + size: its offset counts only as that.
  std::string Directory(const std::vector<Item>& items) const {
    std::string out;
    // The older formats write one complete record after another: "a.txt" takes 2 + 5 + 8 + 8 + 32
    // = 55 bytes.
    if (version < 3) {
      for (const Item& item : items)
        out += Le<std::uint16_t>(static_cast<std::uint16_t>(item.name.size())) + item.name + Le(item.offset) +
               Le(item.size) + Digest(item);
      return out;
    }
    std::vector<std::uint32_t> nameEnds;
    std::vector<std::uint64_t> dataEnds;
    std::string digests;
    std::string names;
    for (const Item& item : items) {
      names += item.name;
      // Ends are running totals over the joined names, so a name's length is its end less the one
      // before: "a.txt" and "b.txt" give 5 and 10.
      nameEnds.push_back(static_cast<std::uint32_t>(names.size()));
      dataEnds.push_back(item.offset + item.size);
      digests += Digest(item);
    }
    return Arrays(nameEnds, dataEnds, digests, names);
  }
  // The trailing parameters exist to misstate the header: directorySize and asVersion replace the
  // true values when given, while the directory keeps the layout of `version`.
  std::string Container(const std::string& directory, std::uint32_t count, const std::string& data,
                        std::uint16_t flags = 0, const std::string& name = "b.ab",
                        std::optional<std::uint64_t> directorySize = std::nullopt,
                        std::optional<std::uint16_t> asVersion = std::nullopt) const {
    // The format 1 digest is taken of whatever directory is passed in, so a malformed directory
    // still carries a matching digest and gets as far as the check under test.
    return "BRNDLBUN" + Le<std::uint16_t>(asVersion.value_or(version)) + Le<std::uint16_t>(flags) +
           Le<std::uint16_t>(static_cast<std::uint16_t>(name.size())) + name + std::string(16, '\0') + Le(count) +
           Le<std::uint64_t>(directorySize.value_or(directory.size())) + (version == 1 ? Sha(directory) : "") +
           directory + data;
  }
};

struct HostileCase {
  const char* name;
  std::string bytes;
  // Part of the expected message, enough to show that the refusal came from the intended check and
  // not from an earlier one.
  std::string error;
};

void ExpectRefused(const std::vector<HostileCase>& cases) {
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // Opened without a key, so the cases must be plain containers.
    EXPECT_EQ(engine::BundleReader::OpenBuffer(c.bytes, nullptr, &error), nullptr);
    EXPECT_THAT(error, HasSubstr(c.error));
  }
}

// Every format: every malformed layout is refused at open; damage inside an entry's part
// of the directory fails that entry's read (format 1 refuses it at open, by the directory's
// digest).
TEST(BundleTest, HostileContainersAreRefusedBeforeUse) {
  for (const std::uint16_t version : {std::uint16_t{3}, std::uint16_t{2}, std::uint16_t{1}}) {
    SCOPED_TRACE("format version " + std::to_string(version));
    const Handmade make{version};
    // `good` is a correct directory for one entry and `sound` a correct container around it. The
    // cases depart from these in one respect, so that the refusal can be put down to it; `sound`
    // itself is opened further down.
    const std::string good = make.Directory({{"a.txt", 0, 3, "abc"}});
    const std::string sound = make.Container(good, 1, "abc");
    const auto one = [&](const Item& item) { return make.Container(make.Directory({item}), 1, "abc"); };
    // Some rows rest on sums. A count of 2 needs at least 88 bytes of directory in format 3, and
    // `good` has 49. An entry at offset 1 with 3 bytes ends at 4, past the 3 bytes of data. The
    // entry that is beyond the data and also has a line break in its name must be refused for the
    // name, because the other message quotes it. In the long name the delete character is at index
    // 15, the last byte of a 16-byte block.
    ExpectRefused({
        {"too short", "BRNDLBUN", "too short"},
        {"wrong magic", "XXXXXXXX" + sound.substr(8), "wrong magic"},
        {"newer format", make.Container(good, 1, "abc", 0, "b.ab", std::nullopt, 4), "format version 4"},
        {"unknown flag", make.Container(good, 1, "abc", 4), "unknown flags"},
        {"empty name", make.Container(good, 1, "abc", 0, ""), "name length"},
        {"control character in the name", make.Container(good, 1, "abc", 0, "b\x01.ab"), "control character"},
        {"huge count", make.Container(good, 2000000, "abc"), "too many entries"},
        {"count beyond the directory", make.Container(good, 2, "abc"), "directory size out of range"},
        {"directory beyond the file", make.Container(good, 1, "abc", 0, "b.ab", 1u << 20), "directory size"},
        {"entry beyond the data", one({"a.txt", 1, 3, "abc"}), "'a.txt' lies outside the bundle"},
        {"control character in an entry name", one({"a\x1f.txt", 0, 3, "abc"}), "control character"},
        {"control character in the name of an entry beyond the data", one({"a\n.txt", 1, 3, "abc"}),
         "control character"},
        {"delete character late in a long entry name", one({"folder/sub/file\x7f.txt", 0, 3, "abc"}),
         "control character"},
        {"trailing directory bytes", make.Container(good + "zz", 1, "abc"), "after its last entry"},
    });
    if (version < 3) {
      // UINT64_MAX + 2 wraps round to 1, which would seem to lie within the 3 data bytes, so the
      // range check must not trust a plain sum. The second row overwrites the 2-byte name length,
      // 5, with 900.
      ExpectRefused({
          {"entry offset overflows", one({"a.txt", UINT64_MAX, 2, "abc"}), "outside the bundle"},
          {"entry name length beyond the directory", make.Container(Le<std::uint16_t>(900) + good.substr(2), 1, "abc"),
           "name length out of range"},
      });
    } else {
      // Both digests are correct for the entries a.txt and b.txt; `two` varies only the ends and
      // the names, the fields that format 3 has to check against each other.
      const std::string digests = make.Digest({"a.txt", 0, 3, "abc"}) + make.Digest({"b.txt", 3, 0, ""});
      const auto two = [&](std::vector<std::uint32_t> nameEnds, std::vector<std::uint64_t> dataEnds, std::string names) {
        return make.Container(Handmade::Arrays(nameEnds, dataEnds, digests, names), 2, "abc");
      };
      // The names are cut by their ends: {5, 5} leaves the second one empty, {5, 1} would make its
      // length negative, and {5, 11} reaches one byte past a block of 10. Data ends may stay
      // level, as for an empty entry, but not fall.
      ExpectRefused({
          {"an empty name", two({5, 5}, {3, 3}, "a.txt"), "name length out of range"},
          {"names out of order", two({5, 1}, {3, 3}, "a.txtb"), "name length out of range"},
          {"a name longer than any", two({1025, 1026}, {3, 3}, std::string(1026, 'b')), "name length out of range"},
          {"the last name beyond the block", two({5, 11}, {3, 3}, "a.txtb.txt"), "ends inside an entry"},
          {"data ends falling", two({5, 10}, {3, 2}, "a.txtb.txt"), "'b.txt' lies outside the bundle"},
          {"a data end past 2^63", two({5, 10}, {3, 1ull << 63}, "a.txtb.txt"), "'b.txt' lies outside the bundle"},
      });
      std::string error;
      // The same helper with consistent ends must open, which shows that the refusals above came
      // from the altered values.
      auto reader = engine::BundleReader::OpenBuffer(two({5, 10}, {3, 3}, "a.txtb.txt"), nullptr, &error);
      ASSERT_NE(reader, nullptr) << error;
      EXPECT_EQ(reader->EntryName(1), "b.txt");
      // Filled beforehand so that reading an empty entry has to be seen to clear it.
      std::string bytes = "left over";
      EXPECT_TRUE(reader->Read("b.txt", &bytes, &error)) << error;
      EXPECT_EQ(bytes, "");
    }
    std::string error;
    std::string bytes;
    auto reader = engine::BundleReader::OpenBuffer(sound, nullptr, &error);
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_TRUE(reader->Read("a.txt", &bytes, &error));
    EXPECT_EQ(bytes, "abc");

    // A changed byte of the data, of the entry's digest or (from format 2 on) of its name:
    // the entry opens and fails its read.
    std::vector<std::pair<std::string, std::string>> damaged = {
        {"data", make.Container(good, 1, "abd")},
        {"digest", make.Container(make.Directory({{"a.txt", 0, 3, "abd"}}), 1, "abc")},
    };
    // Format 1 is left out because its entry digest does not cover the name and Container would
    // digest the altered directory afresh, so the renamed entry would read without complaint.
    if (version >= 2) {
      std::string renamed = good;
      // The new name has the same length, which keeps the layout valid; only the digest can give
      // the change away.
      renamed.replace(renamed.find("a.txt"), 5, "a.tx!");
      damaged.emplace_back("name", make.Container(renamed, 1, "abc"));
    }
    for (const auto& [what, container] : damaged) {
      SCOPED_TRACE(what);
      auto corrupt = engine::BundleReader::OpenBuffer(container, nullptr, &error);
      ASSERT_NE(corrupt, nullptr) << error;
      // Read by index, since the renamed entry can no longer be looked up as "a.txt".
      EXPECT_FALSE(corrupt->ReadEntry(0, &bytes, &error));
      EXPECT_THAT(error, HasSubstr("does not match its digest"));
      // Bytes that failed their digest are not handed to the caller.
      EXPECT_TRUE(bytes.empty());
    }
    if (version == 1) {
      std::string tampered = sound;
      // Ten bytes from the end is past the 3 data bytes and within the 32 bytes of the entry's
      // digest. The finished container is altered in place, so the directory digest in its header
      // no longer fits.
      tampered[tampered.size() - 10] ^= 1;  // inside the directory, which its digest covers
      EXPECT_EQ(engine::BundleReader::OpenBuffer(tampered, nullptr, &error), nullptr);
      EXPECT_THAT(error, HasSubstr("does not match its digest"));
    }
  }
}

// Names of every length around the check's blocks (16 bytes in a record, 32 and 8 in a
// name block), each followed by a control byte of the data or its record: a control
// character anywhere in the name is refused, bytes past it are not looked at, and bytes
// above 0x7F pass. Format 3 checks the names of all entries as one block, so the name
// under test follows another.
TEST(BundleTest, EntryNamesAreCheckedForControlCharactersExactlyToTheirEnd) {
  for (const std::uint16_t version : {std::uint16_t{3}, std::uint16_t{2}}) {
    SCOPED_TRACE("format version " + std::to_string(version));
    const Handmade make{version};
    const auto container = [&](const std::string& name) {
      // The leading entry is empty, so the entry under test starts at data offset 0 in both
      // formats.
      return make.Container(make.Directory({{"first", 0, 0, ""}, {name, 0, 1, "\x01"}}), 2, "\x01");
    };
    for (std::size_t length = 1; length <= 50; ++length) {
      SCOPED_TRACE("name of " + std::to_string(length) + " bytes");
      std::string clean(length, 'n');
      // Every third byte becomes 0xC3 or 0x7E: the first has its top bit set, the second is the
      // value just below the delete character. Both must pass, which catches signed comparisons
      // and limits that are off by one.
      for (std::size_t i = 0; i < length; i += 3) clean[i] = static_cast<char>(i % 2 == 0 ? 0xC3 : 0x7E);
      std::string error;
      EXPECT_NE(engine::BundleReader::OpenBuffer(container(clean), nullptr, &error), nullptr) << error;
      // First, middle and last byte; for a name of one byte all three are the same place.
      for (const std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
        // The two ends of the low control range, and the delete character that stands apart from
        // it.
        for (const char control : {'\0', '\x1f', '\x7f'}) {
          std::string name = clean;
          name[at] = control;
          EXPECT_EQ(engine::BundleReader::OpenBuffer(container(name), nullptr, &error), nullptr)
              << "control byte " << int(control) << " at " << at;
          EXPECT_THAT(error, HasSubstr("control character"));
        }
      }
    }
  }
}

TEST(BundleTest, ARepeatedNameFindsTheFirstEntry) {
  const Handmade make{engine::kBundleFormatVersion};
  // Built by hand because BundleWriter refuses a repeated name. The reader accepts it, and the
  // second entry stays reachable by its index.
  const std::string directory = make.Directory({{"a.txt", 0, 3, "abc"}, {"a.txt", 3, 3, "def"}});
  std::string error;
  auto reader = engine::BundleReader::OpenBuffer(make.Container(directory, 2, "abcdef"), nullptr, &error);
  ASSERT_NE(reader, nullptr) << error;
  EXPECT_EQ(reader->Find("a.txt"), 0);
  std::string bytes;
  EXPECT_TRUE(reader->ReadEntry(1, &bytes, &error)) << error;
  EXPECT_EQ(bytes, "def");
}

TEST(BundleTest, FileErrorsAreReported) {
  testsupport::TempDir temp;
  testsupport::FaultyFileEnv env;
  std::ofstream(temp / "b.ab", std::ios::binary) << SampleWriter().Finish();
  std::string error;
  // The path has to appear in the message of a failed open.
  EXPECT_EQ(engine::BundleReader::OpenFile(env, temp / "absent.ab", nullptr, &error), nullptr);
  EXPECT_THAT(error, HasSubstr("absent.ab"));
  auto reader = engine::BundleReader::OpenFile(env, temp / "b.ab", nullptr, &error);
  ASSERT_NE(reader, nullptr) << error;
  // Armed only after the open has succeeded, so the failure must surface from Read, which fetches
  // the entry's bytes from the file at that point.
  env.Fail(testsupport::FaultyFileEnv::Op::Read, EIO);
  std::string bytes;
  EXPECT_FALSE(reader->Read("Icons/Star.png", &bytes, &error));
  EXPECT_THAT(error, HasSubstr("Input/output error"));
}

// A download renames a new bundle over the path between the reader's look at the path and
// its open: the reader sees one file, the one it opened, whole.
TEST(BundleTest, ABundleReplacedAsItOpensReadsAsTheFileOpened) {
  struct ReplacingEnv : engine::FileEnvWrapper {
    std::filesystem::path replacement;
    ReplacingEnv() : FileEnvWrapper(engine::FileEnv::Default()) {}
    engine::FileStatus NewRandomAccessFile(const std::filesystem::path& path,
                                           std::unique_ptr<engine::RandomAccessFile>* result) override {
      // Done before the real open, so the path already leads to the new file when it is opened.
      // The rename uses up `replacement`: a second open through this environment would throw.
      std::filesystem::rename(replacement, path);
      return FileEnvWrapper::NewRandomAccessFile(path, result);
    }
  };
  testsupport::TempDir temp;
  std::ofstream(temp / "b.ab", std::ios::binary) << SampleWriter().Finish();
  // It differs from the first bundle in size and entry count but shares an entry name, so a reader
  // that mixed facts about the old file with bytes of the new one would fail or return the wrong
  // star.
  engine::BundleWriter small("home/icons.ab");
  std::string error;
  ASSERT_TRUE(small.Add("Icons/Star.png", "new star", &error));
  std::ofstream(temp / "new.ab", std::ios::binary) << small.Finish();
  ReplacingEnv env;
  env.replacement = temp / "new.ab";
  auto reader = engine::BundleReader::OpenFile(env, temp / "b.ab", nullptr, &error);
  ASSERT_NE(reader, nullptr) << error;
  ASSERT_EQ(reader->EntryCount(), 1u);
  std::string bytes;
  ASSERT_TRUE(reader->Read("Icons/Star.png", &bytes, &error)) << error;
  EXPECT_EQ(bytes, "new star");
}

}  // namespace
