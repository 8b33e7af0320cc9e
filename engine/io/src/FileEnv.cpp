// The POSIX file environment and the crash-safe writes built on any FileEnv.
#include "engine/FileEnv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace engine {

namespace {

// Owns one descriptor. After Close fd_ is -1 and the operations answer EBADF, rather than touch a
// number the system may since have given to another file.
class PosixWritableFile final : public WritableFile {
 public:
  PosixWritableFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  ~PosixWritableFile() override {
    // Covers a file dropped without Close. The result of this close is lost, so a caller that must
    // know about errors calls Close itself.
    if (fd_ >= 0) ::close(fd_);
  }

  FileStatus Append(std::string_view data) override {
    if (fd_ < 0) return FileStatus::FromErrno(EBADF, "write", path_.native());
    // write may take fewer bytes than offered, so the rest is offered again: if 4 of 10 are taken,
    // the view shrinks to the last 6. A failure midway leaves the earlier bytes in the file.
    while (!data.empty()) {
      const ssize_t written = ::write(fd_, data.data(), data.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return FileStatus::FromErrno(errno, "write", path_.native());
      }
      data.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
  }

  FileStatus Sync() override {
    if (fd_ < 0) return FileStatus::FromErrno(EBADF, "sync", path_.native());
    // fdatasync waits for the data and the metadata needed to read it back, such as the size, but
    // not for timestamps. The file's name in its folder is a separate matter, left to
    // SyncDirectory.
    if (::fdatasync(fd_) != 0) return FileStatus::FromErrno(errno, "sync", path_.native());
    return {};
  }

  // Starts the writing of dirty pages without waiting for them to reach the disk, which leaves
  // less for a later Sync. It promises no durability by itself.
  FileStatus StartWriteback() override {
    if (fd_ < 0) return FileStatus::FromErrno(EBADF, "writeback", path_.native());
    // The whole file: pages written back already are clean and cost nothing here.
    if (::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE) != 0) return FileStatus::FromErrno(errno, "writeback", path_.native());
    return {};
  }

  FileStatus Close() override {
    if (fd_ < 0) return FileStatus::FromErrno(EBADF, "close", path_.native());
    // Cleared before the call, so the destructor does not close again after a failure: Linux gives
    // the descriptor up even then, and the number may already be in use elsewhere.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return FileStatus::FromErrno(errno, "close", path_.native());
    return {};
  }

 private:
  int fd_;
  std::filesystem::path path_;
};

class PosixSequentialFile final : public SequentialFile {
 public:
  PosixSequentialFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  ~PosixSequentialFile() override { ::close(fd_); }

  // Makes one successful read at most, so a count below capacity is normal and does not mean the
  // end. With a nonzero capacity, success and *read == 0 mark the end of the file.
  FileStatus Read(char* buffer, std::size_t capacity, std::size_t* read) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, capacity);
      if (got < 0) {
        if (errno == EINTR) continue;
        *read = 0;
        return FileStatus::FromErrno(errno, "read", path_.native());
      }
      *read = static_cast<std::size_t>(got);
      return {};
    }
  }

 private:
  int fd_;
  std::filesystem::path path_;
};

class PosixRandomAccessFile final : public RandomAccessFile {
 public:
  PosixRandomAccessFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  ~PosixRandomAccessFile() override { ::close(fd_); }

  // Unlike the sequential Read, this fills the buffer unless the file ends: 100 bytes asked at
  // offset 950 of a 1000-byte file give success and *read = 50. pread leaves the descriptor's
  // position alone, so reads at different offsets do not disturb each other. On an error *read
  // tells how much arrived before it.
  FileStatus Read(std::uint64_t offset, char* buffer, std::size_t capacity, std::size_t* read) const override {
    std::size_t filled = 0;
    while (filled < capacity) {
      const ssize_t got = ::pread(fd_, buffer + filled, capacity - filled, static_cast<off_t>(offset + filled));
      if (got < 0) {
        if (errno == EINTR) continue;
        *read = filled;
        return FileStatus::FromErrno(errno, "read", path_.native());
      }
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
    }
    *read = filled;
    return {};
  }
  FileStatus Size(std::uint64_t* size) const override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return FileStatus::FromErrno(errno, "stat", path_.native());
    *size = static_cast<std::uint64_t>(info.st_size);
    return {};
  }

 private:
  int fd_;
  std::filesystem::path path_;
};

// For the std::filesystem calls, which report through an error_code instead of errno.
FileStatus FromErrorCode(const std::error_code& code, std::string_view operation, const std::filesystem::path& path) {
  return FileStatus::Error(code, std::string(operation) + " " + path.string() + ": " + code.message());
}

// The methods that open a file set *result only on success and leave it as it was on failure.
// Descriptors are opened with O_CLOEXEC so that programs started by exec do not inherit them.
class PosixFileEnv final : public FileEnv {
 public:
  FileStatus NewWritableFile(const std::filesystem::path& path, std::unique_ptr<WritableFile>* result) override {
    // O_TRUNC empties an existing file as soon as it is opened, before anything is written.
    return Open(path, O_WRONLY | O_CREAT | O_TRUNC, result);
  }
  FileStatus NewAppendableFile(const std::filesystem::path& path, std::unique_ptr<WritableFile>* result) override {
    // O_APPEND keeps what is there and places each write at the current end of the file.
    return Open(path, O_WRONLY | O_CREAT | O_APPEND, result);
  }
  FileStatus NewSequentialFile(const std::filesystem::path& path, std::unique_ptr<SequentialFile>* result) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileStatus::FromErrno(errno, "open", path.native());
    *result = std::make_unique<PosixSequentialFile>(fd, path);
    return {};
  }
  FileStatus NewRandomAccessFile(const std::filesystem::path& path,
                                 std::unique_ptr<RandomAccessFile>* result) override {
    // Random access serves many small reads (bundle entries): without access-time updates
    // the kernel skips that bookkeeping on each one. Only the file's owner may ask for
    // that; for anyone else's file (built-in resources, say) it opens as usual.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileStatus::FromErrno(errno, "open", path.native());
    *result = std::make_unique<PosixRandomAccessFile>(fd, path);
    return {};
  }
  // False means only that the path could not be reached: a dangling link or a parent folder that
  // may not be searched gives it too.
  bool FileExists(const std::filesystem::path& path) override { return ::access(path.c_str(), F_OK) == 0; }
  FileStatus GetFileSize(const std::filesystem::path& path, std::uint64_t* size) override {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return FileStatus::FromErrno(errno, "stat", path.native());
    *size = static_cast<std::uint64_t>(info.st_size);
    return {};
  }
  FileStatus RemoveFile(const std::filesystem::path& path) override {
    // unlink does not remove folders; RemoveAll does.
    if (::unlink(path.c_str()) != 0) return FileStatus::FromErrno(errno, "delete", path.native());
    return {};
  }
  FileStatus RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
    // Replaces an existing file at the target in one step, so readers see either the old or the
    // new one. Both paths must be on the same file system, or this fails with EXDEV.
    if (::rename(from.c_str(), to.c_str()) != 0) return FileStatus::FromErrno(errno, "rename", from.native());
    return {};
  }
  FileStatus CreateDirs(const std::filesystem::path& path) override {
    std::error_code error;
    // A folder that already exists is no error.
    std::filesystem::create_directories(path, error);
    if (error) return FromErrorCode(error, "create folder", path);
    return {};
  }
  FileStatus RemoveAll(const std::filesystem::path& path) override {
    std::error_code error;
    // A path that does not exist counts as success, and a failure partway leaves the rest in
    // place.
    std::filesystem::remove_all(path, error);
    if (error) return FromErrorCode(error, "delete folder", path);
    return {};
  }
  FileStatus ListDirectory(const std::filesystem::path& path, std::vector<DirectoryEntry>* entries) override {
    entries->clear();
    std::error_code error;
    std::filesystem::directory_iterator it(path, error);
    // increment(error) is used because ++ would throw. On an error the iterator becomes the end
    // one, so the cause has to be checked after the loop as well.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
      std::error_code typeError;
      // A type that cannot be read, say because the entry has just been deleted, lists the entry
      // as no folder instead of failing the whole listing. Links are followed.
      entries->push_back({it->path().filename().string(), it->is_directory(typeError)});
    }
    if (error) return FromErrorCode(error, "list folder", path);
    return {};
  }
  // Makes names created, renamed or removed in the folder last through a crash; syncing a file
  // does not cover its entry in the folder.
  FileStatus SyncDirectory(const std::filesystem::path& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FileStatus::FromErrno(errno, "open folder", path.native());
    const bool synced = ::fsync(fd) == 0;
    // Taken before close, which can overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!synced) return FileStatus::FromErrno(error, "sync folder", path.native());
    return {};
  }

 private:
  static FileStatus Open(const std::filesystem::path& path, int flags, std::unique_ptr<WritableFile>* result) {
    // The mode applies only when the file is created, and the process umask is taken off it.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return FileStatus::FromErrno(errno, "open", path.native());
    *result = std::make_unique<PosixWritableFile>(fd, path);
    return {};
  }
};

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  // A bare name such as "save.bin" has an empty parent path, which can be neither created nor
  // opened; "." stands for the same folder.
  return folder.empty() ? std::filesystem::path(".") : folder;
}

// Writes the temporary file through `fill`, then renames it over `path`.
template <class Fill>
FileStatus WriteThroughTemporary(FileEnv& env, const std::filesystem::path& path, Fill fill) {
  const std::filesystem::path folder = FolderOf(path);
  if (FileStatus status = env.CreateDirs(folder); !status) return status;
  // Lies beside the target, so the rename stays within one file system. The name is fixed, so
  // writers of the same path must take turns.
  const std::filesystem::path temporary = AtomicTemporaryPath(path);
  std::unique_ptr<WritableFile> file;
  FileStatus status = env.NewWritableFile(temporary, &file);
  if (!status) return status;
  status = fill(*file);
  // Has to come before the rename: otherwise a crash could leave the final name on a file whose
  // data never reached the disk.
  if (status) status = file->Sync();
  // Closes even after a failed fill or Sync. The first failure is the one reported, and a failing
  // close also stops the rename.
  const FileStatus closed = file->Close();
  if (status) status = closed;
  if (status) status = env.RenameFile(temporary, path);
  if (!status) {
    (void)env.RemoveFile(temporary);  // best effort: the next write replaces it anyway
    return status;
  }
  // Until the folder is synced, a crash may bring the old file back. If this step fails the caller
  // gets an error although path already holds the new contents.
  return env.SyncDirectory(folder);
}

}  // namespace

FileEnv* FileEnv::Default() {
  static PosixFileEnv* env = new PosixFileEnv();  // never destroyed: used until exit
  return env;
}

std::filesystem::path AtomicTemporaryPath(const std::filesystem::path& path) {
  std::filesystem::path temporary = path;
  // Added to the whole name, so "a.json" gives "a.json.new". Replacing the extension would make
  // "a.json" and "a.txt" share one temporary.
  temporary += ".new";
  return temporary;
}

FileStatus WriteFileAtomically(FileEnv& env, const std::filesystem::path& path, std::string_view contents) {
  return WriteThroughTemporary(env, path, [&](WritableFile& file) { return file.Append(contents); });
}

FileStatus CopyFileAtomically(FileEnv& env, const std::filesystem::path& from, const std::filesystem::path& to) {
  std::unique_ptr<SequentialFile> source;
  // Opened first, so a missing source fails before a folder or temporary file is made for the
  // target.
  if (FileStatus status = env.NewSequentialFile(from, &source); !status) return status;
  return WriteThroughTemporary(env, to, [&](WritableFile& file) {
    // Copying in pieces of 256 KiB keeps memory use the same whatever the file's size.
    constexpr std::size_t kChunk = 256 * 1024;
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (;;) {
      std::size_t read = 0;
      if (FileStatus status = source->Read(buffer.get(), kChunk, &read); !status) return status;
      // The end of the source; an empty source gets here at once and yields an empty copy.
      if (read == 0) return FileStatus::Ok();
      if (FileStatus status = file.Append(std::string_view(buffer.get(), read)); !status) return status;
    }
  });
}

// Moves a finished file into place. The contents of from are not synced here, so a caller that
// needs them to last through a crash calls Sync beforehand. Only the target's folder is synced,
// not the one the file leaves.
FileStatus ReplaceFile(FileEnv& env, const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::filesystem::path folder = FolderOf(to);
  if (FileStatus status = env.CreateDirs(folder); !status) return status;
  if (FileStatus status = env.RenameFile(from, to); !status) return status;
  return env.SyncDirectory(folder);
}

// Takes the reported size as a first guess and reads until the end, so a file that grows or
// shrinks meanwhile still comes out with the length actually read. On failure *contents is left
// empty.
FileStatus ReadWholeFile(FileEnv& env, const std::filesystem::path& path, std::string* contents,
                         std::uint64_t maxBytes) {
  contents->clear();
  std::uint64_t size = 0;
  if (FileStatus status = env.GetFileSize(path, &size); !status) return status;
  // Refuses before any memory is set aside for the contents.
  if (size > maxBytes) return FileStatus::FromErrno(EFBIG, "read", path.native());
  std::unique_ptr<SequentialFile> file;
  if (FileStatus status = env.NewSequentialFile(path, &file); !status) return status;
  contents->resize(static_cast<std::size_t>(size));
  std::size_t filled = 0;
  for (;;) {
    // Also runs when the size was right, since only a read of 0 proves the end: a 100-byte file
    // fills the buffer, which grows to 4196, and the next read returns 0. Without the extra room
    // that read would have capacity 0 and prove nothing.
    if (filled == contents->size()) contents->resize(filled + 4096);  // the file grew meanwhile
    std::size_t read = 0;
    if (FileStatus status = file->Read(contents->data() + filled, contents->size() - filled, &read); !status) {
      contents->clear();
      return status;
    }
    if (read == 0) break;
    filled += read;
    // Checked again because the file may have passed the limit after its size was taken.
    if (filled > maxBytes) {
      contents->clear();
      return FileStatus::FromErrno(EFBIG, "read", path.native());
    }
  }
  // Cuts off the room that was not filled.
  contents->resize(filled);
  return {};
}

}  // namespace engine
