// Real disk faults for the tests of stores that must survive them: a small, full file
// system (a tmpfs) and an immutable file (chattr +i). Both need root; where the machine
// does not allow them, Ok() is false and the test skips. Test-only; main thread.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// Mounts a tmpfs of `bytes` on the empty folder `at` while it lives, in a mount namespace
// of this thread's own (made once, private), so no other process sees the mount and a
// crashed test leaves none behind. Processes forked from this thread see it.
class ScopedTmpfs {
 public:
  ScopedTmpfs(const std::filesystem::path& at, std::size_t bytes);
  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

  // False, with Error() saying why, when the file system could not be mounted.
  bool Ok() const { return mounted_; }
  const std::string& Error() const { return error_; }

  // Fills the free space with one file ("<at>/.fill"), so that the next write that needs a
  // block fails with ENOSPC; Free() deletes it. False when the disk did not fill.
  bool Fill();
  void Free();

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
  std::string error_;
};

// Sets the immutable attribute of `file` while it lives (chattr +i: no process, root
// included, may write, rename or delete it), and clears it again.
class ScopedImmutableFile {
 public:
  explicit ScopedImmutableFile(const std::filesystem::path& file);
  ~ScopedImmutableFile() { Clear(); }
  ScopedImmutableFile(const ScopedImmutableFile&) = delete;
  ScopedImmutableFile& operator=(const ScopedImmutableFile&) = delete;

  // False, with Error() saying why, when the attribute could not be set.
  bool Ok() const { return set_; }
  const std::string& Error() const { return error_; }
  // Clears the attribute early; the destructor then does nothing.
  void Clear();

 private:
  std::filesystem::path file_;
  bool set_ = false;
  std::string error_;
};

}  // namespace testsupport
