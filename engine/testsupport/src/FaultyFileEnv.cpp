/*
 * Puts a layer of scripted failures between a store and the real file system. Each intercepted
 * operation first goes through Check, which counts it, runs the change hook and picks a failing
 * rule; only when that returns success does the call reach the base environment. Opened files are
 * wrapped so that their later reads, appends, syncs and closes come back to the same Check, under
 * the path they were opened with. Rules, counters and the disk limit are therefore shared by the
 * environment and all its files.
 */
#include "testsupport/FaultyFileEnv.h"

#include <cerrno>
#include <utility>

namespace testsupport {
namespace {

using engine::FileStatus;

// A writable file whose appends, syncs and close go through the environment's rules.
class FaultyWritableFile final : public engine::WritableFile {
 public:
  // The wrapper owns the real file but only refers to the environment, which must outlive it.
  FaultyWritableFile(FaultyFileEnv& env, std::unique_ptr<engine::WritableFile> file, std::filesystem::path path)
      : env_(env), file_(std::move(file)), path_(std::move(path)) {}

  FileStatus Append(std::string_view data) override {
    if (FileStatus status = env_.Check(FaultyFileEnv::Op::Append, path_, true); !status) return status;
    // Room is asked for after Check, so an append that a rule fails uses up no space. With
    // FillDiskAfter(10), an append of 8 bytes passes and leaves 2; the next, of 5, writes 2 bytes
    // and fails; later ones write nothing and fail. An empty append still passes on a full disk.
    const std::uint64_t room = env_.Room(data.size());
    if (room < data.size()) {
      if (room > 0) (void)file_->Append(data.substr(0, static_cast<std::size_t>(room)));
      return FileStatus::FromErrno(ENOSPC, "write", path_.native());
    }
    return file_->Append(data);
  }
  FileStatus Sync() override {
    if (FileStatus status = env_.Check(FaultyFileEnv::Op::Sync, path_, true); !status) return status;
    return file_->Sync();
  }
  // Passed straight through: it is not counted, and no rule or hook sees it.
  FileStatus StartWriteback() override { return file_->StartWriteback(); }
  FileStatus Close() override {
    // A failed close still closes the real file, and the caller gets the rule's error whatever
    // that close returned.
    if (FileStatus status = env_.Check(FaultyFileEnv::Op::Close, path_, true); !status) {
      (void)file_->Close();
      return status;
    }
    return file_->Close();
  }

 private:
  FaultyFileEnv& env_;
  std::unique_ptr<engine::WritableFile> file_;
  std::filesystem::path path_;
};

class FaultySequentialFile final : public engine::SequentialFile {
 public:
  FaultySequentialFile(FaultyFileEnv& env, std::unique_ptr<engine::SequentialFile> file, std::filesystem::path path)
      : env_(env), file_(std::move(file)), path_(std::move(path)) {}
  FileStatus Read(char* buffer, std::size_t capacity, std::size_t* read) override {
    // The count is zeroed on failure, so a caller never finds a stale length beside the error.
    if (FileStatus status = env_.Check(FaultyFileEnv::Op::Read, path_, false); !status) {
      *read = 0;
      return status;
    }
    return file_->Read(buffer, capacity, read);
  }

 private:
  FaultyFileEnv& env_;
  std::unique_ptr<engine::SequentialFile> file_;
  std::filesystem::path path_;
};

class FaultyRandomAccessFile final : public engine::RandomAccessFile {
 public:
  FaultyRandomAccessFile(FaultyFileEnv& env, std::unique_ptr<engine::RandomAccessFile> file,
                         std::filesystem::path path)
      : env_(env), file_(std::move(file)), path_(std::move(path)) {}
  FileStatus Read(std::uint64_t offset, char* buffer, std::size_t capacity, std::size_t* read) const override {
    if (FileStatus status = env_.Check(FaultyFileEnv::Op::Read, path_, false); !status) {
      *read = 0;
      return status;
    }
    return file_->Read(offset, buffer, capacity, read);
  }
  FileStatus Size(std::uint64_t* size) const override {
    // Shares its Op with GetFileSize, so one rule or count covers both.
    if (FileStatus status = env_.Check(FaultyFileEnv::Op::Size, path_, false); !status) return status;
    return file_->Size(size);
  }

 private:
  FaultyFileEnv& env_;
  std::unique_ptr<engine::RandomAccessFile> file_;
  std::filesystem::path path_;
};

// The operation's name as it is passed to FileStatus::FromErrno for a failure made by a rule.
const char* OpName(FaultyFileEnv::Op op) {
  switch (op) {
    case FaultyFileEnv::Op::Open: return "open";
    case FaultyFileEnv::Op::Append: return "write";
    case FaultyFileEnv::Op::Sync: return "sync";
    case FaultyFileEnv::Op::Close: return "close";
    case FaultyFileEnv::Op::Read: return "read";
    case FaultyFileEnv::Op::Size: return "stat";
    case FaultyFileEnv::Op::Remove: return "delete";
    case FaultyFileEnv::Op::Rename: return "rename";
    case FaultyFileEnv::Op::CreateDirs: return "create folder";
    case FaultyFileEnv::Op::RemoveAll: return "delete folder";
    case FaultyFileEnv::Op::List: return "list folder";
    case FaultyFileEnv::Op::SyncDirectory: return "sync folder";
  }
  return "?";
}

}  // namespace

void FaultyFileEnv::Fail(Op op, int error, std::string pathPart, int nth, int times) {
  std::lock_guard lock(mutex_);
  // Stored as the number of matching calls to let through: nth = 3 gives skip = 2, so the third
  // call is the first to fail. Rules are tried in the order they were added.
  rules_.push_back({op, error, std::move(pathPart), nth - 1, times});
}

void FaultyFileEnv::FillDiskAfter(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  room_ = bytes;
}

void FaultyFileEnv::OnChange(std::function<void(int, Op, const std::string&)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

void FaultyFileEnv::Clear() {
  std::lock_guard lock(mutex_);
  // The counters and the hook stay, so the hook's numbering runs on across a Clear.
  rules_.clear();
  room_ = std::numeric_limits<std::uint64_t>::max();
}

int FaultyFileEnv::Calls(Op op) const {
  std::lock_guard lock(mutex_);
  // The enumerator is the index, and calls_ has 12 slots for the 12 operations: adding an Op means
  // enlarging it. Calls that a rule failed are counted too.
  return calls_[static_cast<std::size_t>(op)];
}

std::uint64_t FaultyFileEnv::Room(std::uint64_t wanted) {
  std::lock_guard lock(mutex_);
  const std::uint64_t granted = std::min(wanted, room_);
  // The maximum value means no limit and must not be reduced, or it would turn into a real one.
  // The subtraction cannot wrap, since the grant is at most room_.
  if (room_ != std::numeric_limits<std::uint64_t>::max()) room_ -= granted;
  return granted;
}

FileStatus FaultyFileEnv::Check(Op op, const std::filesystem::path& path, bool changes) {
  // The hook is copied under the lock but run after it is released, so it may call back into this
  // environment without deadlocking on the mutex.
  std::function<void(int, Op, const std::string&)> hook;
  int number = 0;
  FileStatus failure;
  {
    std::lock_guard lock(mutex_);
    ++calls_[static_cast<std::size_t>(op)];
    if (changes) {
      number = ++changes_;
      hook = hook_;
    }
    const std::string text = path.string();
    for (Rule& rule : rules_) {
      if (rule.op != op || rule.times <= 0) continue;
      if (!rule.pathPart.empty() && text.find(rule.pathPart) == std::string::npos) continue;
      // A rule that is still skipping counts this call and lets the search go on, so later rules
      // count it as well. The first rule that fires ends the search, and the rules after it do not
      // count the call.
      if (rule.skip > 0) {
        --rule.skip;
        continue;
      }
      --rule.times;
      failure = FileStatus::FromErrno(rule.error, OpName(op), path.native());
      break;
    }
  }
  // Runs before the disk is touched, and also for a call that a rule is about to fail. Without a
  // matching rule, failure is still the default status, which means success.
  if (hook) hook(number, op, path.string());
  return failure;
}

FileStatus FaultyFileEnv::Wrap(FileStatus status, bool writable, const std::filesystem::path& path,
                               std::unique_ptr<engine::WritableFile>* result) {
  // Only a successful open is wrapped; after a failure *result stays as the base call left it.
  if (status && writable) *result = std::make_unique<FaultyWritableFile>(*this, std::move(*result), path);
  return status;
}

FileStatus FaultyFileEnv::NewWritableFile(const std::filesystem::path& path,
                                          std::unique_ptr<engine::WritableFile>* result) {
  if (FileStatus status = Check(Op::Open, path, true); !status) return status;
  // The base call is an argument, so it has filled *result before Wrap's body takes the file over.
  return Wrap(FileEnvWrapper::NewWritableFile(path, result), true, path, result);
}

FileStatus FaultyFileEnv::NewAppendableFile(const std::filesystem::path& path,
                                            std::unique_ptr<engine::WritableFile>* result) {
  if (FileStatus status = Check(Op::Open, path, true); !status) return status;
  return Wrap(FileEnvWrapper::NewAppendableFile(path, result), true, path, result);
}

FileStatus FaultyFileEnv::NewSequentialFile(const std::filesystem::path& path,
                                            std::unique_ptr<engine::SequentialFile>* result) {
  if (FileStatus status = Check(Op::Open, path, false); !status) return status;
  FileStatus status = FileEnvWrapper::NewSequentialFile(path, result);
  if (status) *result = std::make_unique<FaultySequentialFile>(*this, std::move(*result), path);
  return status;
}

FileStatus FaultyFileEnv::NewRandomAccessFile(const std::filesystem::path& path,
                                              std::unique_ptr<engine::RandomAccessFile>* result) {
  if (FileStatus status = Check(Op::Open, path, false); !status) return status;
  FileStatus status = FileEnvWrapper::NewRandomAccessFile(path, result);
  if (status) *result = std::make_unique<FaultyRandomAccessFile>(*this, std::move(*result), path);
  return status;
}

FileStatus FaultyFileEnv::GetFileSize(const std::filesystem::path& path, std::uint64_t* size) {
  if (FileStatus status = Check(Op::Size, path, false); !status) return status;
  return FileEnvWrapper::GetFileSize(path, size);
}

FileStatus FaultyFileEnv::RemoveFile(const std::filesystem::path& path) {
  if (FileStatus status = Check(Op::Remove, path, true); !status) return status;
  return FileEnvWrapper::RemoveFile(path);
}

FileStatus FaultyFileEnv::RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Rules and the hook see the destination only; a pathPart found just in the source does not
  // match.
  if (FileStatus status = Check(Op::Rename, to, true); !status) return status;
  return FileEnvWrapper::RenameFile(from, to);
}

FileStatus FaultyFileEnv::CreateDirs(const std::filesystem::path& path) {
  if (FileStatus status = Check(Op::CreateDirs, path, true); !status) return status;
  return FileEnvWrapper::CreateDirs(path);
}

FileStatus FaultyFileEnv::RemoveAll(const std::filesystem::path& path) {
  // One call, checked against the top folder's path: rules for files inside it do not fire.
  if (FileStatus status = Check(Op::RemoveAll, path, true); !status) return status;
  return FileEnvWrapper::RemoveAll(path);
}

FileStatus FaultyFileEnv::ListDirectory(const std::filesystem::path& path,
                                        std::vector<engine::DirectoryEntry>* entries) {
  if (FileStatus status = Check(Op::List, path, false); !status) return status;
  return FileEnvWrapper::ListDirectory(path, entries);
}

FileStatus FaultyFileEnv::SyncDirectory(const std::filesystem::path& path) {
  // Counted as a change, so the hook runs here too.
  if (FileStatus status = Check(Op::SyncDirectory, path, true); !status) return status;
  return FileEnvWrapper::SyncDirectory(path);
}

}  // namespace testsupport
