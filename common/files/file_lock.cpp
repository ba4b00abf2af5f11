// Advisory whole-file locks: flock with a bounded, signal-aware wait, and the name followed.
#include "common/files/file_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>

#include "common/system/termination.h"

namespace zelk {

namespace {

// The name still leads to the file that `fd` holds open.
bool nameLeadsTo(int fd, int folder, const char* name) {
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) != 0) return false;
    if (fstatat(folder, name, &named, 0) != 0) return false;
    return sameFile(held, named);
}

}  // namespace

LockOutcome lockFile(int fd, LockKind kind, int folder, const char* name, BetweenTries between) {
    const int operation = (kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(LockWaitMs);
    // The program acts on what arrived; a stop (Ctrl-Z, kill -TSTP) stops the program there,
    // and the time it was stopped does not count toward the wait.
    const auto actOnSignals = [&deadline, between] {
        if (between == nullptr) return;
        const Clock::time_point before = Clock::now();
        if (between()) deadline += Clock::now() - before;
    };
    for (;;) {
        if (pendingTermination() != 0) return LockOutcome::Interrupted;
        if (flock(fd, operation) == 0) break;
        if (errno == EINTR) {
            actOnSignals();
            continue;
        }
        if (errno != EWOULDBLOCK) return LockOutcome::Failed;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return LockOutcome::TimedOut;
        // Rounded up, so that the last try comes at the deadline, not just before it.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        // poll without descriptors is a sleep that a signal cuts short.
        poll(nullptr, 0, static_cast<int>(left < LockRetryMs ? left : LockRetryMs));
        actOnSignals();
    }
    if (name != nullptr && !nameLeadsTo(fd, folder < 0 ? AT_FDCWD : folder, name)) {
        unlockFile(fd);
        return LockOutcome::Moved;
    }
    return LockOutcome::Held;
}

FollowedLock lockFollowingName(const Descriptor& fd, LockKind kind, int folder, const char* name,
                               BetweenTries between, const std::function<FileFailure()>& reopen) {
    FollowedLock lock;
    for (int reopenings = 0;; ++reopenings) {
        // A name that has become missing has no lock to take: its file is created later.
        if (!fd.isOpen()) return lock;
        lock.outcome = lockFile(fd.get(), kind, folder, name, between);
        if (lock.outcome != LockOutcome::Moved || !reopen || reopenings == MaxReopenings)
            return lock;
        lock.failure = reopen();
        if (lock.failure) {
            lock.outcome = LockOutcome::Failed;
            return lock;
        }
    }
}

bool lockNewFile(int fd) {
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

void unlockFile(int fd) {
    flock(fd, LOCK_UN);
}

}  // namespace zelk
