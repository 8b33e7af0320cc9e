// A file environment over the real file system that fails chosen operations the way a
// device does (a full disk, an I/O error) and can stop the process at a chosen file
// operation, for the crash tests. Test-only; any thread (its rules are under a lock).
#pragma once

#include "engine/FileEnv.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class FaultyFileEnv final : public engine::FileEnvWrapper {
 public:
  // The operations a rule can pick. Open covers the three New*File calls.
  enum class Op { Open, Append, Sync, Close, Read, Size, Remove, Rename, CreateDirs, RemoveAll, List, SyncDirectory };

  FaultyFileEnv() : FileEnvWrapper(engine::FileEnv::Default()) {}

  // From the `nth` call of `op` on a path containing `pathPart` ("" for any path), counted
  // from this call on, the call fails with `error` (an errno: ENOSPC, EIO, ...) without
  // touching the file; `times` calls fail, then the rule is spent.
  void Fail(Op op, int error, std::string pathPart = "", int nth = 1, int times = std::numeric_limits<int>::max());
  // The disk holds only `bytes` more appended bytes: the append that crosses the limit
  // writes what fits and fails with ENOSPC, and so does every later append.
  void FillDiskAfter(std::uint64_t bytes);
  // Runs `hook` before every operation that changes the disk (Append, Sync, Close of a
  // writable file, Remove, Rename, CreateDirs, RemoveAll, opening for writing) with its
  // running number from 1; a crash test raises SIGKILL there.
  void OnChange(std::function<void(int number, Op op, const std::string& path)> hook);
  // Drops every rule and the disk limit.
  void Clear();
  // Calls of `op` so far.
  int Calls(Op op) const;

  engine::FileStatus NewWritableFile(const std::filesystem::path& path,
                                     std::unique_ptr<engine::WritableFile>* result) override;
  engine::FileStatus NewAppendableFile(const std::filesystem::path& path,
                                       std::unique_ptr<engine::WritableFile>* result) override;
  engine::FileStatus NewSequentialFile(const std::filesystem::path& path,
                                       std::unique_ptr<engine::SequentialFile>* result) override;
  engine::FileStatus NewRandomAccessFile(const std::filesystem::path& path,
                                         std::unique_ptr<engine::RandomAccessFile>* result) override;
  engine::FileStatus GetFileSize(const std::filesystem::path& path, std::uint64_t* size) override;
  engine::FileStatus RemoveFile(const std::filesystem::path& path) override;
  engine::FileStatus RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) override;
  engine::FileStatus CreateDirs(const std::filesystem::path& path) override;
  engine::FileStatus RemoveAll(const std::filesystem::path& path) override;
  engine::FileStatus ListDirectory(const std::filesystem::path& path,
                                   std::vector<engine::DirectoryEntry>* entries) override;
  engine::FileStatus SyncDirectory(const std::filesystem::path& path) override;

  // Used by the files this environment opens.
  engine::FileStatus Check(Op op, const std::filesystem::path& path, bool changes);
  // How many of `wanted` bytes the disk takes now (all unless FillDiskAfter is in force).
  std::uint64_t Room(std::uint64_t wanted);

 private:
  struct Rule {
    Op op;
    int error;
    std::string pathPart;
    int skip;  // matching calls still to let through
    int times;
  };
  engine::FileStatus Wrap(engine::FileStatus status, bool writable, const std::filesystem::path& path,
                          std::unique_ptr<engine::WritableFile>* result);

  mutable std::mutex mutex_;
  std::vector<Rule> rules_;                                   // Guarded by mutex_
  std::uint64_t room_ = std::numeric_limits<std::uint64_t>::max();  // Guarded by mutex_
  std::vector<int> calls_ = std::vector<int>(12, 0);          // Guarded by mutex_
  int changes_ = 0;                                           // Guarded by mutex_
  std::function<void(int, Op, const std::string&)> hook_;     // Guarded by mutex_
};

}  // namespace testsupport
