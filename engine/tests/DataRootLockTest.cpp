// The data root's lock: one owner at a time, another open refused with the folder and the
// holder's process id, and the lock gone with its holder however that ended.
#include "engine/DataRootLock.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using engine::DataRootLock;

// A child process that takes the lock on `root`, says so on a pipe and waits to be killed.
pid_t HoldInChild(const std::filesystem::path& root) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    std::string error;
    const auto lock = DataRootLock::Acquire(root, error);
    const char byte = lock != nullptr ? '1' : '0';
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte = '0';
  const bool held = read(ready[0], &byte, 1) == 1 && byte == '1';
  close(ready[0]);
  if (!held && child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
  }
  return child;
}

TEST(DataRootLockTest, OneOwnerAtATimeAndTheSecondIsToldWhoHoldsIt) {
  struct Case {
    const char* name;
    bool inChild;  // held by another process, else by another lock of this one
  };
  for (const Case& c : {Case{"another lock of this process", false}, Case{"another process", true}}) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir temp;
    const std::filesystem::path root = temp / "root";  // made by the first Acquire
    std::unique_ptr<DataRootLock> mine;
    pid_t holder = getpid();
    std::string error;
    if (c.inChild) {
      holder = HoldInChild(root);
      ASSERT_GT(holder, 0);
    } else {
      mine = DataRootLock::Acquire(root, error);
      ASSERT_NE(mine, nullptr) << error;
      EXPECT_EQ(mine->File(), root / "LOCK");
    }

    EXPECT_EQ(DataRootLock::Acquire(root, error), nullptr);
    EXPECT_NE(error.find("the data root " + root.string() + " is in use by process " + std::to_string(holder)),
              std::string::npos)
        << error;

    // Released with the object, or with the process however it ended.
    if (c.inChild) {
      kill(holder, SIGKILL);
      waitpid(holder, nullptr, 0);
    } else {
      mine.reset();
    }
    error.clear();
    const auto next = DataRootLock::Acquire(root, error);
    EXPECT_NE(next, nullptr) << error;
  }
}

}  // namespace
