#include "AtomicFile.h"

#include <cerrno>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace tools::internal {
namespace {

namespace fs = std::filesystem;

std::string SystemError(int number) { return std::error_code(number, std::generic_category()).message(); }

}  // namespace

// Writes `bytes` to `target` + ".tmp", flushes it to the disk and renames it over `target`,
// so that `target` holds either its old or its new text after a crash at any point.
bool WriteReplacing(const fs::path& target, std::string_view bytes, std::string& error) {
  const fs::path temp = target.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot create " + temp.string() + ": " + SystemError(errno);
    return false;
  }
  std::string failure;
  for (std::size_t written = 0; written < bytes.size() && failure.empty();) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
    } else if (count == 0) {
      failure = "nothing written";
    } else if (errno != EINTR) {
      failure = SystemError(errno);
    }
  }
  if (failure.empty() && ::fsync(fd) != 0) failure = SystemError(errno);
  if (::close(fd) != 0 && failure.empty()) failure = SystemError(errno);
  if (!failure.empty()) {
    error = "cannot write " + temp.string() + ": " + failure;
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    error = "cannot rename " + temp.string() + " to " + target.string() + ": " + SystemError(errno);
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself reaches the disk with its folder.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// The first of "<file>.corrupt", "<file>.corrupt-1", ... that does not exist.
fs::path AsideName(const fs::path& file) {
  fs::path aside = file.string() + ".corrupt";
  for (int n = 1; fs::exists(fs::symlink_status(aside)); ++n) {
    aside = file.string() + ".corrupt-" + std::to_string(n);
  }
  return aside;
}

}  // namespace tools::internal
