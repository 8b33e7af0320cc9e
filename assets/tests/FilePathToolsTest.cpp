/*
 * Compares path text functions, folder operations and file digests with literal expected values.
 * The first test is plain text work; the fixture tests derive expected paths from the running
 * runtime's folders, or write small files under the temporary folder and read them back. The steps
 * of the folder test build on each other: the tree is listed, then copied, the copy is deleted,
 * and the source is emptied last.
 */
#include "AssetTestFixture.h"
#include "assets/AssetUtils.h"
#include "assets/FilePathTools.h"
#include "testsupport/CapturingLogSink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using BrindleCore::Asset::AssetUtils;
using BrindleCore::Asset::FilePathTools;
using BrindleCore::Asset::SearchOption;
using ::testing::ElementsAre;

TEST(FilePathToolsTextTest, PathPiecesFollowTheLastSlashAndDot) {
  struct Case {
    std::string path;
    std::string fileName;
    std::string directoryName;
    std::string directoryPath;
    std::string extension;
  };
  // The last slash splits the path and the last dot starts the extension, so a/b/c.tar.gz gives
  // .gz, not .tar.gz. Without a slash both directory forms are empty; with a slash at the end the
  // file name is.
  for (const Case& c : std::vector<Case>{{"a/b/c.tar.gz", "c.tar.gz", "a/b", "a/b/", ".gz"},
                                         {"file.ab", "file.ab", "", "", ".ab"},
                                         {"noext", "noext", "", "", ""},
                                         {"dir/", "", "dir", "dir/", ""},
                                         {"", "", "", "", ""}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FilePathTools::GetFileName(c.path), c.fileName);
    EXPECT_EQ(FilePathTools::GetDirectoryName(c.path), c.directoryName);
    EXPECT_EQ(FilePathTools::GetDirectoryPath(c.path), c.directoryPath);
    EXPECT_EQ(FilePathTools::GetFileExtension(c.path), c.extension);
  }
  EXPECT_EQ(FilePathTools::NormalizePath("a\\b\\c"), "a/b/c");
  // Empty input stays empty, since an added slash would turn it into the root folder.
  EXPECT_EQ(FilePathTools::NormalizeDirectory(""), "");
  EXPECT_EQ(FilePathTools::NormalizeDirectory("a\\b"), "a/b/");
  EXPECT_EQ(FilePathTools::NormalizeDirectory("a/"), "a/");
  EXPECT_EQ(FilePathTools::GetAssetEditorPath("Home/Icons"), "Assets/Export/Home/Icons");
  EXPECT_EQ(FilePathTools::ReplaceFirst("aXbXc", "X", "--"), "a--bXc");
  EXPECT_EQ(FilePathTools::ReplaceFirst("abc", "z", "--"), "abc");
  // The pattern is held against the last path component, ignoring case and a trailing slash.
  // Matches come back in their given spelling and order.
  EXPECT_THAT(FilePathTools::SelectEntries({"x/Icons/", "x/icons2", "y/ICONS"}, "^icons$"), ElementsAre("x/Icons/", "y/ICONS"));
  // Here the pattern sees the whole path, which is why it can start at Assets/Export.
  EXPECT_THAT(FilePathTools::SelectEntriesEx({"Assets/Export/UI/Shop/Deep", "Assets/Export/UI/Other"},
                                             "^Assets/Export/UI\\/Shop.*$"),
              ElementsAre("Assets/Export/UI/Shop/Deep"));
}

class FilePathToolsTest : public assettest::AssetRuntimeTest {};

TEST_F(FilePathToolsTest, FoldersFollowTheRuntimeAndTheSettings) {
  const std::string persistent = Runtime().PersistentDataPath().string();
  EXPECT_EQ(FilePathTools::downLoadPath(), persistent + "/DownLoad/");
  EXPECT_EQ(FilePathTools::persistentDataPath_Platform(), persistent + "/DownLoad/android");
  EXPECT_EQ(FilePathTools::persistentDataPath_Platform_ForWWWLoad(), "file:///" + persistent + "/DownLoad/android");
  EXPECT_EQ(FilePathTools::streamingAssetsPath_Platform(), Runtime().StreamingAssetsPath().string() + "/assetpack");
  EXPECT_EQ(FilePathTools::GetBundleLoadPath("home/a.ab"), persistent + "/DownLoad/android/home/a.ab");
  EXPECT_EQ(FilePathTools::AssetBundleDownloadPath(), "http://127.0.0.1:1/android");
  EXPECT_EQ(FilePathTools::AssetBundleLoadPath(), Runtime().DataPath().string());
  EXPECT_EQ(FilePathTools::GetRelativePath(Runtime().DataPath().string() + "/x/y"), "Assets/x/y");
}

TEST_F(FilePathToolsTest, FolderOperations) {
  const auto root = Temp() / "tree";
  // Each file holds its own relative path as text, so the check after the copy can tell that the
  // right content arrived.
  for (const std::string file : {"b/deep/z.txt", "b/y.txt", "a.txt", "a.txt.meta", "c/x.ab"}) {
    assettest::WriteFile(root / file, file);
  }
  const std::string base = root.string();
  // Subfolders are listed before a folder's own files, at both levels: b/deep/z.txt precedes
  // b/y.txt, and a.txt comes last. The .meta file is left out.
  EXPECT_THAT(FilePathTools::GetFiles(base), ElementsAre(base + "/b/deep/z.txt", base + "/b/y.txt", base + "/c/x.ab",
                                                         base + "/a.txt"));
  // File patterns ignore case too, and TopDirectoryOnly keeps b/y.txt out.
  EXPECT_THAT(*FilePathTools::GetFiles(base, "\\.TXT$", SearchOption::TopDirectoryOnly), ElementsAre(base + "/a.txt"));
  EXPECT_EQ(FilePathTools::GetFiles(base, "\\.txt$", SearchOption::AllDirectories)->size(), 3u);
  EXPECT_THAT(*FilePathTools::GetDirectories(base, "^deep$", SearchOption::AllDirectories), ElementsAre(base + "/b/deep"));
  testsupport::CapturingLogSink log(false);
  // An absent folder gives an empty result and a warning rather than an empty list, so a caller
  // can tell it from a folder without matches.
  EXPECT_FALSE(FilePathTools::GetDirectories(base + "/absent", ".*", SearchOption::AllDirectories));
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Get directories failed from : "));

  ASSERT_TRUE(FilePathTools::CopyDirectory(base, (Temp() / "copy").string()));
  EXPECT_EQ(assettest::ReadFile(Temp() / "copy" / "b" / "deep" / "z.txt"), "b/deep/z.txt");
  // Deleting what does not exist counts as success. A folder with content needs the flag set to
  // true; otherwise the call returns false and logs a warning.
  EXPECT_TRUE(FilePathTools::DeleteDirectory((Temp() / "never").string(), true));
  EXPECT_FALSE(FilePathTools::DeleteDirectory((Temp() / "copy").string(), false));
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Delete directory failed : "));
  EXPECT_TRUE(FilePathTools::DeleteDirectory((Temp() / "copy").string(), true));
  EXPECT_FALSE(std::filesystem::exists(Temp() / "copy"));

  // Empty removes the content but keeps the folder itself.
  ASSERT_TRUE(AssetUtils::Empty(base));
  EXPECT_TRUE(std::filesystem::exists(root));
  EXPECT_TRUE(std::filesystem::is_empty(root));
}

TEST_F(FilePathToolsTest, FileDigestsAreLowerCaseHexOrNothing) {
  assettest::WriteFile(Temp() / "empty", "");
  assettest::WriteFile(Temp() / "a", "a");
  EXPECT_EQ(AssetUtils::BuildFileMd5((Temp() / "empty").string()), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(AssetUtils::BuildFileMd5((Temp() / "a").string()), "0c9669ec677a29edba9daea8a68227df");
  // An empty file still has a digest; a missing one gives nullopt, so the two cannot be confused.
  EXPECT_EQ(AssetUtils::BuildFileMd5((Temp() / "missing").string()), std::nullopt);
  const std::vector<std::uint8_t> bytes = {'a'};
  EXPECT_EQ(AssetUtils::FormatMD5(AssetUtils::CreateMD5(bytes)), "0c9669ec677a29edba9daea8a68227df");
  // Case and surrounding white space are ignored, but a digest one digit short does not match as a
  // prefix.
  EXPECT_TRUE(AssetUtils::SameDigest(" 0CC175b9c0f1b6a831c399e269772661\n", "0c9669ec677a29edba9daea8a68227df"));
  EXPECT_FALSE(AssetUtils::SameDigest("0cc175b9c0f1b6a831c399e26977266", "0c9669ec677a29edba9daea8a68227df"));
}

}  // namespace
