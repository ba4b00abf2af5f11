// File locks: the bounded wait, shared holders, and a name that moved on to another file.
#include "common/files/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace zelk {
namespace {

// Gives a test its own new folder under /tmp with an empty lock file in it, so tests running side
// by side do not contend for one lock.
struct LockFolder : ::testing::Test {
    std::string folder;
    std::string file;
    void SetUp() override {
        // mkdtemp writes the final name over the six X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/zelk-lock-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        file = folder + "/TAVOX.DAT";
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    void TearDown() override {
        std::remove(file.c_str());
        // Present only if the rename test stopped before its rename. rmdir needs an empty folder,
        // so both names go first; removing an absent one does no harm.
        std::remove((folder + "/other").c_str());
        ::rmdir(folder.c_str());
    }
    // Every open is its own open file description, so two of them contend like two processes.
    int openFile() const { return ::open(file.c_str(), O_RDONLY | O_CLOEXEC); }
};

TEST_F(LockFolder, FreeFileIsLockedAtOnceAndReleasedByUnlock) {
    int a = openFile();
    int b = openFile();
    EXPECT_EQ(lockFile(a, LockKind::Exclusive), LockOutcome::Held);
    // flock locks belong to the open file description, so b is refused although the same process
    // holds the lock through a.
    EXPECT_NE(flock(b, LOCK_EX | LOCK_NB), 0);
    unlockFile(a);
    EXPECT_EQ(flock(b, LOCK_EX | LOCK_NB), 0);
    ::close(a);
    ::close(b);
}

TEST_F(LockFolder, SharedHoldersDoNotWaitForEachOtherButExcludeAWriter) {
    int a = openFile();
    int b = openFile();
    int c = openFile();
    EXPECT_EQ(lockFile(a, LockKind::Shared), LockOutcome::Held);
    EXPECT_EQ(lockFile(b, LockKind::Shared), LockOutcome::Held);
    // A non-blocking exclusive request fails while either shared lock stands, which shows that
    // lockFile took shared locks here.
    EXPECT_NE(flock(c, LOCK_EX | LOCK_NB), 0);
    ::close(a);
    ::close(b);
    ::close(c);
}

TEST_F(LockFolder, LockReleasedDuringTheWaitIsTaken) {
    int holder = openFile();
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    std::thread release([holder] {
        // Must stay well below LockWaitMs, or lockFile gives up before the holder's close drops
        // the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(holder);
    });
    int fd = openFile();
    EXPECT_EQ(lockFile(fd, LockKind::Exclusive), LockOutcome::Held);
    // Joined before the test returns, because destroying a thread that is still joinable ends the
    // program.
    release.join();
    ::close(fd);
}

TEST_F(LockFolder, LockHeldForTheWholeWaitTimesOut) {
    int holder = openFile();
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    int fd = openFile();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lockFile(fd, LockKind::Exclusive), LockOutcome::TimedOut);
    // Never less than the wait; the upper side is left to the machine's load.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(LockWaitMs));
    ::close(fd);
    ::close(holder);
}

TEST_F(LockFolder, NameReplacedByRenameIsReportedAndTheLockLetGo) {
    int fd = openFile();
    std::string other = folder + "/other";
    int o = ::open(other.c_str(), O_WRONLY | O_CREAT, 0644);
    ::close(o);
    // From here the name leads to the new inode, while fd still refers to the old one.
    ASSERT_EQ(::rename(other.c_str(), file.c_str()), 0);
    EXPECT_EQ(lockFile(fd, LockKind::Exclusive, AT_FDCWD, file.c_str()), LockOutcome::Moved);
    int again = ::open(file.c_str(), O_RDONLY);  // the old inode is unlocked again
    EXPECT_EQ(lockFile(fd, LockKind::Exclusive), LockOutcome::Held);
    // Both exclusive locks stand at once because fd and again refer to different inodes.
    EXPECT_EQ(lockFile(again, LockKind::Exclusive, AT_FDCWD, file.c_str()), LockOutcome::Held);
    ::close(again);
    ::close(fd);
}

TEST_F(LockFolder, NameThatStillLeadsToTheFileIsHeld) {
    int fd = openFile();
    EXPECT_EQ(lockFile(fd, LockKind::Exclusive, AT_FDCWD, file.c_str()), LockOutcome::Held);
    ::close(fd);
}

}  // namespace
}  // namespace zelk
