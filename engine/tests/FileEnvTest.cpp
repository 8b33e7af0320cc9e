/*
 * Runs the atomic write, copy, replace and bounded read helpers against a FaultyFileEnv that
 * counts operations, injects errors and limits disk space. A test sets a fault, calls a helper,
 * then checks the returned status and the files left on disk. ReadBytes and WriteBytes use plain
 * streams, so looking at a file neither uses up a fault nor changes a count. Where a fault must
 * not reach the next step, env.Clear() comes first.
 */
#include "engine/FileEnv.h"
#include "testsupport/FaultyFileEnv.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Op = testsupport::FaultyFileEnv::Op;

// Gives an empty string for a missing file as well as an empty one, so tests check for absence
// with fs::exists.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates an old file. The folder must exist already, as a stream does not create one.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class FileEnvTest : public ::testing::Test {
 protected:
  testsupport::TempDir temp;
  testsupport::FaultyFileEnv env;
};

TEST_F(FileEnvTest, AtomicWriteCreatesTheFolderAndReplacesTheOldFileWhole) {
  const fs::path file = temp / "a" / "b" / "Version.txt";
  ASSERT_TRUE(engine::WriteFileAtomically(env, file, "first\n"));
  EXPECT_EQ(ReadBytes(file), "first\n");
  ASSERT_TRUE(engine::WriteFileAtomically(env, file, "second, longer\n"));
  EXPECT_EQ(ReadBytes(file), "second, longer\n");
  EXPECT_FALSE(fs::exists(engine::AtomicTemporaryPath(file)));
  // One rename and one sync for each of the two writes; the sync of the folder counts apart, as
  // Op::SyncDirectory.
  EXPECT_EQ(env.Calls(Op::Rename), 2);
  EXPECT_EQ(env.Calls(Op::Sync), 2);
}

TEST_F(FileEnvTest, AFailingStepLeavesTheOldFileAndNoTemporary) {
  struct Case {
    const char* name;
    Op op;
    int error;
  };
  // One row for each step that can fail before the new file takes the old one's place. Only the
  // ENOSPC row may count as disk full.
  for (const Case& c : std::vector<Case>{{"open", Op::Open, EACCES},
                                         {"disk full while writing", Op::Append, ENOSPC},
                                         {"sync fails", Op::Sync, EIO},
                                         {"close fails", Op::Close, EIO},
                                         {"rename fails", Op::Rename, EXDEV}}) {
    SCOPED_TRACE(c.name);
    const fs::path file = temp / "manifest.txt";
    WriteBytes(file, "old");
    // Drops the fault of the row before, so that only the step named in this row fails.
    env.Clear();
    env.Fail(c.op, c.error);
    const engine::FileStatus status = engine::WriteFileAtomically(env, file, "new content");
    EXPECT_FALSE(status);
    EXPECT_EQ(status.Code().value(), c.error);
    EXPECT_EQ(status.IsDiskFull(), c.error == ENOSPC);
    EXPECT_NE(status.Message().find("manifest.txt"), std::string::npos) << status.Message();
    EXPECT_EQ(ReadBytes(file), "old");
    EXPECT_FALSE(fs::exists(engine::AtomicTemporaryPath(file)));
  }
}

TEST_F(FileEnvTest, ADiskThatFillsMidWayWritesWhatFitsAndReportsDiskFull) {
  const fs::path file = temp / "partial.temp";
  std::unique_ptr<engine::WritableFile> out;
  ASSERT_TRUE(env.NewAppendableFile(file, &out));
  // "abc" uses 3 of the 5 bytes, so of "defgh" only "de" fits and the append reports the full
  // disk.
  env.FillDiskAfter(5);
  EXPECT_TRUE(out->Append("abc"));
  const engine::FileStatus full = out->Append("defgh");
  EXPECT_TRUE(full.IsDiskFull());
  // An empty append needs no space, so it succeeds even now.
  EXPECT_TRUE(out->Append("").ok());
  EXPECT_TRUE(out->Close());
  EXPECT_EQ(ReadBytes(file), "abcde");
}

TEST_F(FileEnvTest, CopyAndReplaceNeverLeaveAPartOfTheSource) {
  const fs::path source = temp / "src.ab";
  const fs::path target = temp / "out" / "dst.ab";
  WriteBytes(source, std::string(700000, 'z'));
  // Less than the 700000 bytes of the source, so the copy breaks off part way.
  env.FillDiskAfter(300000);
  EXPECT_TRUE(engine::CopyFileAtomically(env, source, target).IsDiskFull());
  EXPECT_FALSE(fs::exists(target));
  env.Clear();
  ASSERT_TRUE(engine::CopyFileAtomically(env, source, target));
  EXPECT_EQ(ReadBytes(target), ReadBytes(source));

  // A missing source must fail before the target is touched, which keeps its 700000 bytes.
  EXPECT_TRUE(engine::CopyFileAtomically(env, temp / "absent", target).IsNotFound());
  EXPECT_EQ(ReadBytes(target).size(), 700000u);

  WriteBytes(temp / "next.temp", "next");
  ASSERT_TRUE(engine::ReplaceFile(env, temp / "next.temp", target));
  EXPECT_EQ(ReadBytes(target), "next");
  EXPECT_FALSE(fs::exists(temp / "next.temp"));
}

TEST_F(FileEnvTest, WholeFileReadsAreBounded) {
  WriteBytes(temp / "f", "0123456789");
  std::string text;
  ASSERT_TRUE(engine::ReadWholeFile(env, temp / "f", &text));
  EXPECT_EQ(text, "0123456789");
  // Ten bytes against a limit of 9. The text still holds the digits of the read before, so the
  // check for empty shows that a failed read clears it.
  const engine::FileStatus tooLarge = engine::ReadWholeFile(env, temp / "f", &text, 9);
  EXPECT_EQ(tooLarge.Code().value(), EFBIG);
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(engine::ReadWholeFile(env, temp / "missing", &text).IsNotFound());
  env.Fail(Op::Read, EIO);
  EXPECT_EQ(engine::ReadWholeFile(env, temp / "f", &text).Code().value(), EIO);
}

TEST_F(FileEnvTest, TheChangeHookSeesEveryChangingOperationInOrder) {
  std::vector<std::pair<int, Op>> seen;
  env.OnChange([&](int number, Op op, const std::string&) { seen.emplace_back(number, op); });
  ASSERT_TRUE(engine::WriteFileAtomically(env, temp / "x", "1"));
  // Syncing before the rename keeps the final name from pointing at data not yet on disk; syncing
  // the folder afterwards makes the rename itself last.
  const std::vector<std::pair<int, Op>> expected = {{1, Op::CreateDirs}, {2, Op::Open},   {3, Op::Append},
                                                    {4, Op::Sync},       {5, Op::Close},  {6, Op::Rename},
                                                    {7, Op::SyncDirectory}};
  EXPECT_EQ(seen, expected);
}

}  // namespace
