// The file system seam: the few operations the engine and the folders above it use on
// files (open for writing or appending, read, size, rename, delete, folders), one default
// implementation over POSIX, and a wrapper that forwards every call, so that a test can
// replace single operations of the real file system (a full disk, an I/O error, a crash at
// a chosen point) without a mock. On top of it, the crash-safe whole-file writes: a
// temporary name beside the file, the bytes flushed to the disk, one rename over the old
// file. Every function may be called from any thread; one WritableFile is used by one
// thread at a time, but for StartWriteback, which another thread may call meanwhile.
#pragma once

#include "engine/Status.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace engine {

// The outcome of a file operation: success, or the system error with a message that names
// the operation and the path ("<operation> <path>: <system message>", Status::FromErrno).
using FileStatus = Status;

// A file open for writing: bytes appended in order, Sync to make them durable.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Writes all of `data` at the end of the file (a short write is retried; a failure
  // reports how far it got only through the file's size).
  [[nodiscard]] virtual FileStatus Append(std::string_view data) = 0;
  // The appended bytes reach the disk (fdatasync).
  [[nodiscard]] virtual FileStatus Sync() = 0;
  // Starts writing the bytes appended so far to the disk and returns without waiting for
  // it (sync_file_range), so that a long file written in pieces goes to the disk while it
  // grows and its Sync has little left to wait for. Durability still needs Sync. A file
  // that cannot do this succeeds without doing anything. It may run on another thread
  // while this one appends (not while it closes the file).
  [[nodiscard]] virtual FileStatus StartWriteback() { return {}; }
  // Closes the file; later calls fail. The destructor closes a file not closed.
  [[nodiscard]] virtual FileStatus Close() = 0;
};

// A file open for reading from its start.
class SequentialFile {
 public:
  virtual ~SequentialFile() = default;
  // Reads up to `capacity` bytes into `buffer`; `*read` is 0 at the end of the file.
  [[nodiscard]] virtual FileStatus Read(char* buffer, std::size_t capacity, std::size_t* read) = 0;
};

// A file open for reads at any offset.
class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;
  // Reads up to `capacity` bytes from `offset` into `buffer`; `*read` is short only at the
  // end of the file.
  [[nodiscard]] virtual FileStatus Read(std::uint64_t offset, char* buffer, std::size_t capacity,
                                        std::size_t* read) const = 0;
  // The size of the file opened, which a later replacement of its path does not change.
  [[nodiscard]] virtual FileStatus Size(std::uint64_t* size) const = 0;
};

struct DirectoryEntry {
  std::string name;  // the entry's own name, no folder
  bool isDirectory = false;
};

class FileEnv {
 public:
  virtual ~FileEnv() = default;

  // The process's real file system. Never null; lives until the process ends.
  static FileEnv* Default();

  // Creates `path`, or empties it when it exists. Its folder must exist.
  [[nodiscard]] virtual FileStatus NewWritableFile(const std::filesystem::path& path,
                                                   std::unique_ptr<WritableFile>* result) = 0;
  // Opens `path` to append to it, creating it empty when missing. Its folder must exist.
  [[nodiscard]] virtual FileStatus NewAppendableFile(const std::filesystem::path& path,
                                                     std::unique_ptr<WritableFile>* result) = 0;
  [[nodiscard]] virtual FileStatus NewSequentialFile(const std::filesystem::path& path,
                                                     std::unique_ptr<SequentialFile>* result) = 0;
  [[nodiscard]] virtual FileStatus NewRandomAccessFile(const std::filesystem::path& path,
                                                       std::unique_ptr<RandomAccessFile>* result) = 0;
  // True when `path` names an existing file or folder.
  virtual bool FileExists(const std::filesystem::path& path) = 0;
  [[nodiscard]] virtual FileStatus GetFileSize(const std::filesystem::path& path, std::uint64_t* size) = 0;
  // Deletes the file `path`; a missing file is an error (IsNotFound).
  [[nodiscard]] virtual FileStatus RemoveFile(const std::filesystem::path& path) = 0;
  // Renames `from` to `to` in one step, replacing a file at `to` (both in one file system).
  [[nodiscard]] virtual FileStatus RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Creates the folder and its missing parents; an existing folder is success.
  [[nodiscard]] virtual FileStatus CreateDirs(const std::filesystem::path& path) = 0;
  // Deletes the folder `path` with everything in it; a missing folder is success.
  [[nodiscard]] virtual FileStatus RemoveAll(const std::filesystem::path& path) = 0;
  // The entries directly in the folder, in no fixed order ("." and ".." left out).
  [[nodiscard]] virtual FileStatus ListDirectory(const std::filesystem::path& path,
                                                 std::vector<DirectoryEntry>* entries) = 0;
  // Makes the folder's entries (a rename into it) durable.
  [[nodiscard]] virtual FileStatus SyncDirectory(const std::filesystem::path& path) = 0;
};

// Forwards every call to `target`; a test derives from it and overrides the calls it
// wants to fail. The target must outlive the wrapper.
class FileEnvWrapper : public FileEnv {
 public:
  explicit FileEnvWrapper(FileEnv* target) : target_(target) {}
  FileEnv* Target() const { return target_; }

  FileStatus NewWritableFile(const std::filesystem::path& path, std::unique_ptr<WritableFile>* result) override {
    return target_->NewWritableFile(path, result);
  }
  FileStatus NewAppendableFile(const std::filesystem::path& path, std::unique_ptr<WritableFile>* result) override {
    return target_->NewAppendableFile(path, result);
  }
  FileStatus NewSequentialFile(const std::filesystem::path& path, std::unique_ptr<SequentialFile>* result) override {
    return target_->NewSequentialFile(path, result);
  }
  FileStatus NewRandomAccessFile(const std::filesystem::path& path,
                                 std::unique_ptr<RandomAccessFile>* result) override {
    return target_->NewRandomAccessFile(path, result);
  }
  bool FileExists(const std::filesystem::path& path) override { return target_->FileExists(path); }
  FileStatus GetFileSize(const std::filesystem::path& path, std::uint64_t* size) override {
    return target_->GetFileSize(path, size);
  }
  FileStatus RemoveFile(const std::filesystem::path& path) override { return target_->RemoveFile(path); }
  FileStatus RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return target_->RenameFile(from, to);
  }
  FileStatus CreateDirs(const std::filesystem::path& path) override { return target_->CreateDirs(path); }
  FileStatus RemoveAll(const std::filesystem::path& path) override { return target_->RemoveAll(path); }
  FileStatus ListDirectory(const std::filesystem::path& path, std::vector<DirectoryEntry>* entries) override {
    return target_->ListDirectory(path, entries);
  }
  FileStatus SyncDirectory(const std::filesystem::path& path) override { return target_->SyncDirectory(path); }

 private:
  FileEnv* target_;
};

// The temporary name a crash-safe write of `path` uses: "<path>.new", beside it. A write
// that was cut short leaves at most this file, which the next write of `path` replaces.
std::filesystem::path AtomicTemporaryPath(const std::filesystem::path& path);

// Writes `contents` as the whole file `path`, crash-safely: into AtomicTemporaryPath, synced,
// renamed over `path`, the folder synced. Creates the folder when missing. On success
// `path` holds exactly `contents`; on failure (the first failing step's status) `path` is
// as it was, old content or absent, and the temporary file is removed where possible. A
// crash at any moment leaves `path` either old or new, never partly written.
[[nodiscard]] FileStatus WriteFileAtomically(FileEnv& env, const std::filesystem::path& path,
                                             std::string_view contents);

// Copies the file `from` to `to` the same way (`to` is old or a whole copy, never a part).
[[nodiscard]] FileStatus CopyFileAtomically(FileEnv& env, const std::filesystem::path& from,
                                            const std::filesystem::path& to);

// Moves the finished file `from` over `to` in one step and syncs the folder: after a crash
// `to` is the old file (or absent) or all of `from`. Creates the folder of `to` when missing.
[[nodiscard]] FileStatus ReplaceFile(FileEnv& env, const std::filesystem::path& from,
                                     const std::filesystem::path& to);

// Reads the whole file into `contents`. Fails without reading when the file is larger
// than `maxBytes` (EFBIG).
[[nodiscard]] FileStatus ReadWholeFile(FileEnv& env, const std::filesystem::path& path, std::string* contents,
                                       std::uint64_t maxBytes = std::uint64_t{1} << 30);

}  // namespace engine
