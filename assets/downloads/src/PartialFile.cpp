/*
 * Hashes a growing file on a second thread while the main thread appends to it. Append and Grown
 * advance two counters, and Run sleeps until the reported one passes what it has hashed. Finish
 * makes Run sync, close and hash the rest, then post the outcome. mutex_ guards what both threads
 * exchange, while the reading and hashing happen outside it. Destruction overrides everything:
 * once stop_ is seen, Run leaves without posting.
 */
#include "PartialFile.h"

#include "assets/AssetUtils.h"
#include "engine/MainThread.h"

#include <openssl/evp.h>

#include <algorithm>
#include <utility>

namespace BrindleCore::Asset::internal {
namespace {

// One read's worth, 1 MiB. stop_ is looked at after each read, so a larger value makes the
// destructor wait longer.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// Owns one OpenSSL digest context for a single hash; after Final, no further Update is allowed.
class Md5 {
 public:
  Md5() { EVP_DigestInit_ex(context_, EVP_md5(), nullptr); }
  ~Md5() { EVP_MD_CTX_free(context_); }
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;
  void Update(const char* bytes, std::size_t count) { EVP_DigestUpdate(context_, bytes, count); }
  std::string Final() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_, digest, &length);
    return AssetUtils::FormatMD5({digest, length});
  }

 private:
  EVP_MD_CTX* context_ = EVP_MD_CTX_new();
};

}  // namespace

// Both counters start at `size`, so bytes from an earlier try are hashed at once: with 300 bytes
// present, reported_ is 300 against 0 hashed and the first wait ends immediately. thread_ is
// declared last, so the other members exist before Run uses them.
PartialFile::PartialFile(engine::FileEnv& files, std::string path, std::unique_ptr<engine::WritableFile> file,
                         std::int64_t size)
    : files_(files),
      path_(std::move(path)),
      file_(std::move(file)),
      appended_(size),
      reported_(size),
      thread_([this] { Run(); }) {}

PartialFile::~PartialFile() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
  // closed_ can be read without the lock here, since the thread has been joined.
  if (file_ != nullptr && !closed_) (void)file_->Close();  // given up: no sync
}

engine::FileStatus PartialFile::Append(std::string_view data) {
  engine::FileStatus status = file_->Append(data);
  // A failed append is not counted, so the thread is never told to expect its bytes.
  if (status) appended_ += static_cast<std::int64_t>(data.size());
  return status;
}

void PartialFile::Grown() {
  {
    std::lock_guard lock(mutex_);
    if (appended_ <= reported_) return;
    reported_ = appended_;
  }
  wake_.notify_one();
}

// Needs no Grown before it: the final pass reads to the end of the file, whatever was last
// reported.
void PartialFile::Finish(Done done) {
  {
    std::lock_guard lock(mutex_);
    done_ = std::move(done);
    finished_ = true;
  }
  wake_.notify_one();
}

void PartialFile::Run() {
  Outcome outcome;
  Md5 md5;
  const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
  std::unique_ptr<engine::SequentialFile> input;
  if (const engine::FileStatus opened = files_.NewSequentialFile(path_, &input); !opened) {
    // `input` is unusable now, but the non-empty readError keeps `hash` from reading it. The loop
    // goes on, since the file must still be synced and closed.
    outcome.readError = opened.Message();
  }
  std::int64_t hashed = 0;
  std::int64_t writtenBack = 0;
  // Hashes up to `count` more bytes (to the end of the file when `count` is negative). A
  // read error is kept in the outcome; false when the object is being destroyed.
  const auto hash = [&](std::int64_t count) {
    while (outcome.readError.empty() && count != 0) {
      const std::size_t want = count < 0 ? kChunk : static_cast<std::size_t>(std::min<std::int64_t>(count, kChunk));
      std::size_t got = 0;
      if (const engine::FileStatus read = input->Read(buffer.get(), want, &got); !read) {
        outcome.readError = read.Message();
        break;
      }
      // Nothing read means the end of the file. That is expected for a negative count, but an
      // error while reported bytes are outstanding.
      if (got == 0) {
        if (count > 0) outcome.readError = "read " + path_ + ": the file is shorter than what was written to it";
        break;
      }
      md5.Update(buffer.get(), got);
      hashed += static_cast<std::int64_t>(got);
      // A negative count stays as it is and reads on to the end. A count of 2.5 MiB goes down by
      // what each read returned until it is 0.
      if (count > 0) count -= static_cast<std::int64_t>(got);
      std::lock_guard lock(mutex_);
      if (stop_) return false;
    }
    return true;
  };

  for (;;) {
    std::int64_t target = 0;
    bool finished = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || finished_ || reported_ > hashed; });
      // Comes before the look at `finished`, so an object destroyed after Finish posts nothing.
      if (stop_) return;
      target = reported_;
      finished = finished_;
    }
    if (finished) {
      if (file_ != nullptr) {
        const engine::FileStatus synced = file_->Sync();
        // The file is closed even when the sync failed; the sync's error is then the one reported.
        const engine::FileStatus closed = file_->Close();
        outcome.fileStatus = synced ? closed : synced;
        std::lock_guard lock(mutex_);
        closed_ = true;
      }
      if (!hash(-1)) return;
      break;
    }
    if (!hash(target - hashed)) return;
    // Without this step the wait condition would stay true after a read error and the loop would
    // spin.
    if (!outcome.readError.empty()) hashed = std::max(hashed, target);  // nothing more to read
    // A failure here shows again in the final sync, which reports it.
    if (file_ != nullptr && hashed - writtenBack >= kWritebackBytes) {
      (void)file_->StartWriteback();
      // Counts from the current position, so the next writeback waits for another 8 MiB.
      writtenBack = hashed;
    }
  }
  if (outcome.readError.empty()) outcome.digest = md5.Final();
  Done done;
  {
    std::lock_guard lock(mutex_);
    // Last look at stop_ before posting; `done` is moved out under the same lock.
    if (stop_) return;
    done = std::move(done_);
  }
  if (done) {
    engine::MainThread::Post([done = std::move(done), outcome = std::move(outcome)]() mutable {
      done(std::move(outcome));
    });
  }
}

}  // namespace BrindleCore::Asset::internal
