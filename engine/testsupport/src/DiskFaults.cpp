/*
 * Makes the kernel itself produce disk errors, with a size-limited tmpfs and the immutable inode
 * flag. Both classes do their work in the constructor, record a failure as text instead of
 * throwing it, and undo only what succeeded.
 */
#include "testsupport/DiskFaults.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace testsupport {
namespace {

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// This thread's own mount namespace, whose mounts propagate nowhere; made once.
bool PrivateMounts(std::string& error) {
  // The static initialiser runs once, and its outcome is kept: after a failure later calls report
  // the same text without trying again.
  static const std::string failure = [] {
    if (unshare(CLONE_NEWNS) != 0) return Errno("unshare(CLONE_NEWNS)");
    // A new namespace copies the propagation mode of its mounts, so without this step a shared
    // root would pass the tmpfs on to the original namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Errno("making / private");
    return std::string();
  }();
  error = failure;
  return failure.empty();
}

}  // namespace

ScopedTmpfs::ScopedTmpfs(const std::filesystem::path& at, std::size_t bytes) : at_(at) {
  std::error_code ec;
  std::filesystem::create_directories(at_, ec);
  if (!PrivateMounts(error_)) return;
  const std::string options = "size=" + std::to_string(bytes);
  if (mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    error_ = Errno("mounting a tmpfs");
    return;
  }
  mounted_ = true;
}

ScopedTmpfs::~ScopedTmpfs() {
  // A lazy unmount succeeds even while files on the tmpfs are still open.
  if (mounted_) umount2(at_.c_str(), MNT_DETACH);
}

bool ScopedTmpfs::Fill() {
  const std::filesystem::path fill = at_ / ".fill";
  const int fd = open(fill.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::vector<char> block(64 * 1024, 'f');
  // Smaller and smaller writes take the last partial blocks too.
  bool full = true;
  // A size is repeated while it succeeds and halved on ENOSPC: 65536, 32768, and so on to 1, then
  // 0 ends the loop. Only then is not even one byte left in the file's last block.
  for (std::size_t size = block.size(); size > 0;) {
    if (write(fd, block.data(), size) >= 0) continue;
    if (errno != ENOSPC) {
      full = false;
      break;
    }
    size /= 2;
  }
  close(fd);
  return full;
}

void ScopedTmpfs::Free() {
  std::error_code ec;
  std::filesystem::remove(at_ / ".fill", ec);
}

ScopedImmutableFile::ScopedImmutableFile(const std::filesystem::path& file) : file_(file) {
  const int fd = open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error_ = Errno("opening the file");
    return;
  }
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    error_ = Errno("reading its attributes");
  } else {
    flags |= FS_IMMUTABLE_FL;
    if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
      error_ = Errno("setting it immutable");
    } else {
      set_ = true;
    }
  }
  close(fd);
}

void ScopedImmutableFile::Clear() {
  if (!set_) return;
  // Reset first, so a second call, such as the destructor's, does nothing.
  set_ = false;
  // Read-only, because an immutable file cannot be opened for writing; the flag ioctls accept such
  // a descriptor.
  const int fd = open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  close(fd);
}

}  // namespace testsupport
