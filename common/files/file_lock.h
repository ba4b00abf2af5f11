// Advisory whole-file locks shared by both programs (and the tests' helpers): flock(2), so that
// a descriptor opened read-only can be locked too. The kernel drops a lock when its process
// dies; there is never a lock file. The game itself takes no lock: a lock only keeps our own
// programs from writing the same file at once and shortens the window in which the game's
// writes could be overtaken.
#pragma once

#include <sys/types.h>

#include <functional>

#include "common/files/data_file.h"

namespace zelk {

enum class LockKind { Exclusive, Shared };

enum class LockOutcome {
    Held,         // the lock is ours
    TimedOut,     // another holder kept it for the whole wait
    Moved,        // locked, but the name now leads to another file: the lock was released
    Failed,       // flock itself failed (errno tells)
    Interrupted,  // a termination signal arrived during the wait: the program ends by it
};

// How long a lock is waited for, and how often it is tried again.
inline constexpr int LockWaitMs = 5000;
inline constexpr int LockRetryMs = 50;

// The program's own step between two tries of a lock wait: it acts on the signals that arrived
// (the operator's Ctrl-C, a stop, which stops the program there) and returns true when the
// program was stopped, so that the time stopped does not count toward the wait. Null: the wait
// only sleeps. A termination signal ends the wait with Interrupted in any case.
using BetweenTries = bool (*)();

// Takes the lock on `fd`, trying again every LockRetryMs for at most LockWaitMs. With `name`
// (relative to the folder descriptor `folder`, or to the current folder for AT_FDCWD), the name
// must still lead to the file of `fd` once the lock is had: after a rename the lock stays on the
// old inode, so whoever meets Moved opens the name again and starts over (lockFollowingName).
LockOutcome lockFile(int fd, LockKind kind, int folder = -1, const char* name = nullptr,
                     BetweenTries between = nullptr);

// How often the name is opened again by lockFollowingName before a name that keeps leading to
// yet another file counts as Moved.
inline constexpr int MaxReopenings = 20;

// The lock on the file open as `fd` and named `name` in `folder`, the name followed: when it has
// meanwhile been given to another file (a new file renamed over it by another of our programs),
// `reopen` opens the name again, putting the new file into `fd` (or returning its failure), and
// that one is locked in turn (a name that has become missing: Held, with `fd` closed). Without
// `reopen`, Moved at once. `failure` is reopen's.
struct FollowedLock {
    LockOutcome outcome = LockOutcome::Held;
    FileFailure failure;
};
FollowedLock lockFollowingName(const Descriptor& fd, LockKind kind, int folder, const char* name,
                               BetweenTries between, const std::function<FileFailure()>& reopen);

// Takes the exclusive lock on a file nobody else can know yet (one just created): at once,
// without a wait. False when flock fails.
bool lockNewFile(int fd);
// Releases a lock taken by lockFile; closing the descriptor releases it too.
void unlockFile(int fd);

}  // namespace zelk
