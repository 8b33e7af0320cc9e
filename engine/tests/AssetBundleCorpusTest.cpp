#include "engine/AssetBundle.h"
#include "testsupport/BundleFiles.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using engine::AssetBundle;
using engine::BundleKey;
using engine::LogType;
using engine::TextAsset;
using testsupport::BundleFileEntries;
using testsupport::CapturingLogSink;

const std::string kBundleName = "corpus";
const BundleFileEntries kEntries = {{"a.txt", "alpha"}, {"b.txt", "beta, a little longer"}};
// The header before the name: magic (8), format version (2), flags (2), name length (2).
constexpr std::size_t kNameAt = 14;
constexpr std::size_t kIvSize = 16;

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << file;
}

struct Opened {
  std::shared_ptr<AssetBundle> bundle;
  std::string label;  // what the log lines must name
};

// Damaged bundles, each read from a buffer and from a file: no bundle and one error line
// naming it, or a bundle whose entries read back as written or fail with a line naming it.
// Returns whether the damage was noticed (no bundle, or an entry that failed).
class AssetBundleCorpusTest : public ::testing::Test {
 protected:
  void TearDown() override { AssetBundle::SetDecryptionKey(std::nullopt); }

  bool CheckBoth(const std::string& bytes) {
    bool noticed = true;
    for (bool fromFile : {false, true}) {
      SCOPED_TRACE(fromFile ? "file" : "memory");
      CapturingLogSink log(false);
      Opened opened;
      if (fromFile) {
        const fs::path file = temp_ / "damaged.ab";
        WriteBytes(file, bytes);
        opened = {AssetBundle::LoadFromFile(file), file.string()};
      } else {
        opened = {AssetBundle::LoadFromMemory(bytes, "damaged-buffer"), "damaged-buffer"};
      }
      if (opened.bundle == nullptr) {
        const std::vector<std::string> errors = log.Messages(LogType::Error);
        EXPECT_EQ(errors.size(), 1u);
        if (!errors.empty()) {
          EXPECT_NE(errors[0].find(opened.label), std::string::npos) << errors[0];
        }
        continue;
      }
      bool entryFailed = false;
      for (const auto& [name, content] : kEntries) {
        log.Clear();
        std::shared_ptr<TextAsset> text = opened.bundle->LoadAsset<TextAsset>(name);
        if (text != nullptr) {
          EXPECT_EQ(text->Bytes(), content) << name << ": damaged bytes handed out";
          continue;
        }
        entryFailed = true;
        // A damaged name is simply not found; an entry found and refused says so.
        const std::vector<std::string> listed = opened.bundle->GetAllAssetNames();
        if (std::find(listed.begin(), listed.end(), name) == listed.end()) continue;
        EXPECT_EQ(log.Messages(LogType::Error).size(), 1u);
        EXPECT_TRUE(log.Contains(LogType::Error, opened.label));
      }
      noticed = noticed && entryFailed;
    }
    return noticed;
  }

  void RunCorpus(const BundleKey* key) {
    const std::string good = testsupport::MakeBundleBytes(kBundleName, kEntries, key);
    AssetBundle::SetDecryptionKey(key != nullptr ? std::optional<BundleKey>(*key) : std::nullopt);
    for (std::size_t length = 0; length < good.size(); ++length) {
      SCOPED_TRACE("truncated to " + std::to_string(length));
      EXPECT_TRUE(CheckBoth(good.substr(0, length))) << "a truncated bundle must not open whole";
    }
    // No digest covers the bundle's name or the cipher's IV: a flip there opens a bundle of
    // another name (plain bundles do not use the IV at all), never damaged entries.
    const std::size_t ivAt = kNameAt + kBundleName.size();
    for (std::size_t at = 0; at < good.size(); ++at) {
      SCOPED_TRACE("byte " + std::to_string(at) + " flipped");
      std::string damaged = good;
      damaged[at] = static_cast<char>(damaged[at] ^ 0xFF);
      const bool inName = at >= kNameAt && at < ivAt;
      const bool inUnusedIv = key == nullptr && at >= ivAt && at < ivAt + kIvSize;
      const bool noticed = CheckBoth(damaged);
      if (!inName && !inUnusedIv) {
        EXPECT_TRUE(noticed);
      }
    }
  }

  testsupport::TempDir temp_;
};

TEST_F(AssetBundleCorpusTest, TruncatedOrFlippedPlainBundlesGiveNoDamagedAsset) { RunCorpus(nullptr); }

TEST_F(AssetBundleCorpusTest, TruncatedOrFlippedEncipheredBundlesGiveNoDamagedAsset) {
  const BundleKey key = BundleKey::FromSecret("corpus secret");
  RunCorpus(&key);
}

}  // namespace
