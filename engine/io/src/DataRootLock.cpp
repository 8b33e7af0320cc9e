/*
 * Keeps a data root to one process at a time with an exclusive flock on a file inside it. Acquire
 * creates the folder, opens the file, tries the lock without waiting and hands the descriptor to
 * the returned object, whose destructor closes it. The process id in the file only feeds the error
 * message of a later contender; the lock alone decides who holds the root.
 */
#include "engine/DataRootLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

namespace engine {
namespace {

// The process id the lock file names, or "" when it names none (yet).
std::string HolderOf(int fd) {
  char text[32] = {};
  const ssize_t size = pread(fd, text, sizeof text - 1, 0);
  if (size <= 0) return {};
  std::string_view pid(text, static_cast<std::size_t>(size));
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.remove_suffix(1);
  // Anything but digits counts as no name, so stray text in the file does not reach the error
  // message.
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string_view::npos) return {};
  return std::string(pid);
}

}  // namespace

std::unique_ptr<DataRootLock> DataRootLock::Acquire(const std::filesystem::path& dataRoot, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dataRoot, ec);
  if (ec) {
    error = "cannot create the data root " + dataRoot.string() + ": " + ec.message();
    return nullptr;
  }
  std::filesystem::path file = dataRoot / kFileName;
  // There is no O_TRUNC because the file may belong to a running holder, whose id HolderOf still
  // has to read. O_CLOEXEC keeps the descriptor, and the lock with it, from passing to programs
  // started by exec.
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot open the lock file " + file.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved first, since HolderOf and building the message can change errno.
    const int failure = errno;
    if (failure == EWOULDBLOCK) {
      const std::string holder = HolderOf(fd);
      error = "the data root " + dataRoot.string() + " is in use by " +
              (holder.empty() ? std::string("another process") : "process " + holder) + " (it holds " +
              file.string() + "); one process at a time may run on a data root";
    } else {
      error = "cannot lock " + file.string() + ": " + std::strerror(failure);
    }
    close(fd);
    return nullptr;
  }
  // Who holds it, for the message of the next one that tries; the lock works without it.
  const std::string pid = std::to_string(getpid()) + "\n";
  // Emptied before writing, or a shorter id would leave the tail of a longer one: "123\n" over
  // "45678\n" would read "123\n8\n", which HolderOf rejects.
  if (ftruncate(fd, 0) == 0) static_cast<void>(pwrite(fd, pid.data(), pid.size(), 0));
  return std::unique_ptr<DataRootLock>(new DataRootLock(std::move(file), fd));
}

// The file itself stays. Deleting it could let one process hold the lock on the old file while
// another locks a new one of the same name.
DataRootLock::~DataRootLock() { close(fd_); }

}  // namespace engine
