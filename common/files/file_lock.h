// Advisory whole-file locks shared by both programs (and the tests' helpers): flock(2), so that
// a descriptor opened read-only can be locked too. The kernel drops a lock when its process
// dies; there is never a lock file. The game itself takes no lock: a lock only keeps our own
// programs from writing the same file at once and shortens the window in which the game's
// writes could be overtaken.
#pragma once

#include <sys/types.h>

namespace zelk {

enum class LockKind { Exclusive, Shared };

enum class LockOutcome {
    Held,      // the lock is ours
    TimedOut,  // another holder kept it for the whole wait
    Moved,     // locked, but the name now leads to another file: the lock was released
    Failed,    // flock itself failed (errno tells)
};

// How long a lock is waited for, and how often it is tried again.
inline constexpr int LockWaitMs = 5000;
inline constexpr int LockRetryMs = 50;

// Takes the lock on `fd`, trying again every LockRetryMs for at most LockWaitMs and acting on
// pending signals between tries: a termination signal ends the program, a stop stops it there
// (the time stopped not counted). With `name` (relative to the folder descriptor
// `folder`, or to the current folder for AT_FDCWD), the name must still lead to the file of
// `fd` once the lock is had: after a rename the lock stays on the old inode, so whoever meets
// Moved opens the name again and starts over.
LockOutcome lockFile(int fd, LockKind kind, int folder = -1, const char* name = nullptr);
// Takes the exclusive lock on a file nobody else can know yet (one just created): at once,
// without a wait. False when flock fails.
bool lockNewFile(int fd);
// Releases a lock taken by lockFile; closing the descriptor releases it too.
void unlockFile(int fd);

// True when both describe the same file (device and inode).
bool sameFile(dev_t deviceA, ino_t inodeA, dev_t deviceB, ino_t inodeB);

}  // namespace zelk
