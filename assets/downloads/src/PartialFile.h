// The partial file of one download while it is received, and a thread of its own that
// hashes it, writes it to the disk and syncs it; for the resumable downloader. Created,
// fed and destroyed on the main thread; the outcome comes back through the main thread's
// queue.
#pragma once

#include "engine/FileEnv.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace BrindleCore::Asset::internal {

// The main thread appends the bytes as they arrive. The thread follows the file: it reads
// back what was appended (from the page cache: the bytes were written before they are
// reported), hashes it, and starts the writing of the file to the disk every
// kWritebackBytes, so that neither the digest nor the sync waits for the whole file once
// its last byte is there, and the main thread does neither. Once told the file is
// complete, the thread syncs and closes it, hashes it to its end and posts the outcome.
class PartialFile {
 public:
  // Every time the thread has followed this many more bytes, it starts their writing.
  static constexpr std::int64_t kWritebackBytes = std::int64_t{8} << 20;

  struct Outcome {
    // The hex MD5 of the whole file; null when it could not be read (`readError` says why).
    std::optional<std::string> digest;
    std::string readError;
    // The sync and close of the file (success when there was no file to append to).
    engine::FileStatus fileStatus;
  };
  using Done = std::function<void(Outcome outcome)>;

  // Follows the file `path`, which holds `size` bytes now, through `files` (which must
  // outlive the object). `file`, open on it for appending, receives Append; it may be
  // null when nothing is to be appended (the file is hashed as it is). Main thread.
  PartialFile(engine::FileEnv& files, std::string path, std::unique_ptr<engine::WritableFile> file,
              std::int64_t size);
  // Stops the thread and waits for it (at most one read, or the sync once it has begun),
  // then closes the file if the thread has not. After this returns nothing more is posted,
  // but an outcome posted just before may still be queued: `done` must check that its
  // receiver still wants it. Main thread.
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  // Appends `data` to the file (WritableFile::Append). The thread sees the bytes at the
  // next Grown. REQUIRES: a file was given and Finish has not been called. Main thread.
  [[nodiscard]] engine::FileStatus Append(std::string_view data);
  // Tells the thread about the bytes appended so far. Main thread.
  void Grown();
  // Nothing more is appended: the thread syncs and closes the file, hashes it to its end,
  // then posts `done` to the main thread. Call once. Main thread.
  void Finish(Done done);

 private:
  void Run();

  engine::FileEnv& files_;
  const std::string path_;
  // Appended to by the main thread until Finish; the thread starts its writeback
  // meanwhile (which WritableFile allows from another thread), then syncs and closes it.
  const std::unique_ptr<engine::WritableFile> file_;
  std::int64_t appended_;  // main thread

  std::mutex mutex_;
  std::condition_variable wake_;
  std::int64_t reported_;  // Guarded by mutex_
  bool finished_ = false;  // Guarded by mutex_
  bool stop_ = false;      // Guarded by mutex_
  bool closed_ = false;    // Guarded by mutex_
  Done done_;              // Guarded by mutex_
  std::thread thread_;
};

}  // namespace BrindleCore::Asset::internal
