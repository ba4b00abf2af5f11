// Advisory whole-file locks: flock with a bounded, signal-aware wait.
#include "common/files/file_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>

#include "common/program_end/program_end.h"

namespace zelk {

namespace {

// The name still leads to the file that `fd` holds open.
bool nameLeadsTo(int fd, int folder, const char* name) {
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) != 0) return false;
    if (fstatat(folder, name, &named, 0) != 0) return false;
    return sameFile(held.st_dev, held.st_ino, named.st_dev, named.st_ino);
}

}  // namespace

bool sameFile(dev_t deviceA, ino_t inodeA, dev_t deviceB, ino_t inodeB) {
    return deviceA == deviceB && inodeA == inodeB;
}

LockOutcome lockFile(int fd, LockKind kind, int folder, const char* name) {
    const int operation = (kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(LockWaitMs);
    // The program's end acts on what arrived; a stop (Ctrl-Z, kill -TSTP) stops the program
    // here, and the time it was stopped does not count toward the wait.
    const auto actOnSignals = [&deadline] {
        const Clock::time_point before = Clock::now();
        if (actOnPendingSignalsWhileWaiting()) deadline += Clock::now() - before;
    };
    for (;;) {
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

bool lockNewFile(int fd) {
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

void unlockFile(int fd) {
    flock(fd, LOCK_UN);
}

}  // namespace zelk
