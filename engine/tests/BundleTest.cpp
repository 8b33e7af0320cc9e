#include "engine/Bundle.h"
#include "testsupport/FaultyFileEnv.h"
#include "testsupport/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <fstream>
#include <functional>

namespace {

using ::testing::HasSubstr;

std::string Sample(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 31);
  return bytes;
}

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
    std::ofstream(temp / "b.ab", std::ios::binary | std::ios::trunc) << bytes;
    std::string error;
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
      ASSERT_TRUE(reader->Read("Icons/empty.txt", &entry, &error));
      EXPECT_EQ(entry, "");
      ASSERT_TRUE(reader->Read("Icons/Star.png", &entry, &error));
      EXPECT_EQ(entry, Sample(5000, 'a'));
      EXPECT_FALSE(reader->Read("icons/star.png", &entry, &error));
      EXPECT_THAT(error, HasSubstr("has no entry"));
    }
  }
}

TEST(BundleTest, PackingIsReproducibleAndTheKeyMatters) {
  const engine::BundleKey key = engine::BundleKey::FromSecret("one");
  const engine::BundleKey other = engine::BundleKey::FromSecret("two");
  EXPECT_EQ(SampleWriter().Finish(&key), SampleWriter().Finish(&key));
  EXPECT_EQ(SampleWriter().Finish(), SampleWriter().Finish());
  const std::string enciphered = SampleWriter().Finish(&key);
  EXPECT_NE(enciphered, SampleWriter().Finish(&other));
  EXPECT_EQ(enciphered.find(Sample(5000, 'a').substr(0, 64)), std::string::npos);
  std::string error;
  EXPECT_EQ(engine::BundleReader::OpenBuffer(enciphered, &other, &error), nullptr);
  EXPECT_THAT(error, HasSubstr("wrong key"));
  EXPECT_EQ(engine::BundleReader::OpenBuffer(enciphered, nullptr, &error), nullptr);
  EXPECT_THAT(error, HasSubstr("no key"));
}

TEST(BundleTest, TheWriterRefusesBadAndRepeatedNames) {
  engine::BundleWriter writer("b.ab");
  std::string error;
  EXPECT_TRUE(writer.Add("a", "1", &error));
  for (const std::string& name : {std::string("a"), std::string(), std::string("x\ny"), std::string("n\0ul", 4),
                                  std::string(1025, 'n')}) {
    EXPECT_FALSE(writer.Add(name, "2", &error));
  }
  EXPECT_EQ(writer.EntryCount(), 1u);
}

// Little-endian pieces for handmade containers.
template <class T>
std::string Le(T value) {
  std::string out;
  for (std::size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
  return out;
}

std::string Sha(const std::string& bytes) {
  unsigned char digest[32];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), 32);
}

// A plain container whose directory digest matches `directory`, with the fields given.
std::string Handmade(const std::string& directory, std::uint32_t count, const std::string& data,
                     std::uint16_t version = 1, std::uint16_t flags = 0, std::string name = "b.ab",
                     std::optional<std::uint64_t> directorySize = std::nullopt) {
  return "BRNDLBUN" + Le<std::uint16_t>(version) + Le<std::uint16_t>(flags) +
         Le<std::uint16_t>(static_cast<std::uint16_t>(name.size())) + name + std::string(16, '\0') + Le(count) +
         Le<std::uint64_t>(directorySize.value_or(directory.size())) + Sha(directory) + directory + data;
}

std::string EntryRecord(const std::string& name, std::uint64_t offset, std::uint64_t size, const std::string& bytes) {
  return Le<std::uint16_t>(static_cast<std::uint16_t>(name.size())) + name + Le(offset) + Le(size) + Sha(bytes);
}

TEST(BundleTest, HostileContainersAreRefusedBeforeUse) {
  const std::string good = EntryRecord("a.txt", 0, 3, "abc");
  const std::string sound = Handmade(good, 1, "abc");
  std::string tampered = sound;
  tampered[tampered.size() - 40] ^= 1;  // inside the directory
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"too short", "BRNDLBUN", "too short"},
           {"wrong magic", "XXXXXXXX" + sound.substr(8), "wrong magic"},
           {"newer format", Handmade(good, 1, "abc", 2), "format version 2"},
           {"unknown flag", Handmade(good, 1, "abc", 1, 4), "unknown flags"},
           {"empty name", Handmade(good, 1, "abc", 1, 0, ""), "name length"},
           {"control character in the name", Handmade(good, 1, "abc", 1, 0, "b\x01.ab"), "control character"},
           {"huge count", Handmade(good, 2000000, "abc"), "too many entries"},
           {"count beyond the directory", Handmade(good, 2, "abc"), "directory size out of range"},
           {"directory beyond the file", Handmade(good, 1, "abc", 1, 0, "b.ab", 1u << 20), "directory size"},
           {"directory changed", tampered, "digest"},
           {"entry beyond the data", Handmade(EntryRecord("a.txt", 1, 3, "abc"), 1, "abc"), "outside the bundle"},
           {"entry offset overflows",
            Handmade(EntryRecord("a.txt", UINT64_MAX, 2, "abc"), 1, "abc"), "outside the bundle"},
           {"entry name length beyond the directory",
            Handmade(Le<std::uint16_t>(900) + good.substr(2), 1, "abc"), "name length out of range"},
           {"control character in an entry name",
            Handmade(EntryRecord("a\x1f.txt", 0, 3, "abc"), 1, "abc"), "control character"},
           {"delete character late in a long entry name",
            Handmade(EntryRecord("folder/sub/file\x7f.txt", 0, 3, "abc"), 1, "abc"), "control character"},
           {"trailing directory bytes", Handmade(good + "zz", 1, "abc"), "after its last entry"},
           {"repeated entry", Handmade(good + good, 2, "abc"), "listed twice"},
       }) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(engine::BundleReader::OpenBuffer(c.bytes, nullptr, &error), nullptr);
    EXPECT_THAT(error, HasSubstr(c.error));
  }
  std::string error;
  auto reader = engine::BundleReader::OpenBuffer(sound, nullptr, &error);
  ASSERT_NE(reader, nullptr) << error;
  std::string bytes;
  EXPECT_TRUE(reader->Read("a.txt", &bytes, &error));
  auto corrupt = engine::BundleReader::OpenBuffer(Handmade(good, 1, "abd"), nullptr, &error);
  ASSERT_NE(corrupt, nullptr);
  EXPECT_FALSE(corrupt->Read("a.txt", &bytes, &error));
  EXPECT_THAT(error, HasSubstr("does not match its digest"));
  EXPECT_TRUE(bytes.empty());
}

TEST(BundleTest, FileErrorsAreReported) {
  testsupport::TempDir temp;
  testsupport::FaultyFileEnv env;
  std::ofstream(temp / "b.ab", std::ios::binary) << SampleWriter().Finish();
  std::string error;
  EXPECT_EQ(engine::BundleReader::OpenFile(env, temp / "absent.ab", nullptr, &error), nullptr);
  EXPECT_THAT(error, HasSubstr("absent.ab"));
  auto reader = engine::BundleReader::OpenFile(env, temp / "b.ab", nullptr, &error);
  ASSERT_NE(reader, nullptr) << error;
  env.Fail(testsupport::FaultyFileEnv::Op::Read, EIO);
  std::string bytes;
  EXPECT_FALSE(reader->Read("Icons/Star.png", &bytes, &error));
  EXPECT_THAT(error, HasSubstr("Input/output error"));
}

}  // namespace
