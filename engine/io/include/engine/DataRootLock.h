// The lock that makes one process the owner of a data root for its run: an exclusive
// flock on "<data root>/LOCK", a file that holds the owner's process id. The operating
// system drops the lock with the process, however it ends, so a killed run leaves no stale
// lock. Main thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace engine {

class DataRootLock {
 public:
  // The lock file's name inside the data root.
  static constexpr const char* kFileName = "LOCK";

  // Creates `dataRoot` when it is missing and takes the lock without waiting; the lock file
  // then holds this process's id. Null, with `error` set, when the lock is held (by another
  // process, or by another lock of this process: locks are per open file) or the folder or
  // the lock file cannot be made; `error` names the data root and, when the lock file says,
  // the process that holds it.
  static std::unique_ptr<DataRootLock> Acquire(const std::filesystem::path& dataRoot, std::string& error);

  // Releases the lock; the file stays.
  ~DataRootLock();
  DataRootLock(const DataRootLock&) = delete;
  DataRootLock& operator=(const DataRootLock&) = delete;

  const std::filesystem::path& File() const { return file_; }

 private:
  DataRootLock(std::filesystem::path file, int fd) : file_(std::move(file)), fd_(fd) {}

  std::filesystem::path file_;
  int fd_;
};

}  // namespace engine
