// A program slow to reach its wait for a key, preloaded into it (LD_PRELOAD): with
// ZELK_TEST_INPUT_LAG_MS=N set, every wait for input on a terminal (poll, ppoll or a read of the
// terminal, where nothing has been typed yet) begins N milliseconds late, signals or not, as
// when the program is descheduled between its last look at the signals that have come and the
// wait itself. A signal sent in that moment comes before the wait. Keys typed ahead are taken
// without a lag. Each call then goes on to the next definition (the
// system's, or a sanitizer's), found with dlsym. Without the variable every call is the
// system's own.
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

long lagMs() {
    static const long lag = [] {
        const char* value = std::getenv("ZELK_TEST_INPUT_LAG_MS");
        return value != nullptr ? std::atol(value) : 0L;
    }();
    return lag;
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Sleeps the lag before a call on `fd` when that is a terminal with no input there yet,
// however many signals come meanwhile; errno is kept.
void lagBefore(int fd) {
    if (lagMs() <= 0) return;
    const int error = errno;
    pollfd there{fd, POLLIN, 0};
    if (isatty(fd) == 1 && next<int (*)(pollfd*, nfds_t, int)>("poll")(&there, 1, 0) == 0) {
        timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_sec += lagMs() / 1000;
        until.tv_nsec += (lagMs() % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
    }
    errno = error;
}

}  // namespace

// The C library declares the descriptors of poll and ppoll as written only, which g++ takes
// for "not set on entry" in a definition that reads them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

extern "C" ssize_t read(int fd, void* to, size_t size) {
    lagBefore(fd);
    return next<ssize_t (*)(int, void*, size_t)>("read")(fd, to, size);
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeoutMs) {
    if (count > 0) lagBefore(fds[0].fd);
    return next<int (*)(pollfd*, nfds_t, int)>("poll")(fds, count, timeoutMs);
}

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* limit, const sigset_t* mask) {
    if (count > 0) lagBefore(fds[0].fd);
    return next<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll")(fds, count,
                                                                                     limit, mask);
}

// NOLINTBEGIN(bugprone-reserved-identifier): a hardened build calls the C library's
// fortified entry points in place of read, poll and ppoll, under these reserved names; the
// preload must define them to stand in for them.
extern "C" ssize_t __read_chk(int fd, void* to, size_t size, size_t room) {
    lagBefore(fd);
    return next<ssize_t (*)(int, void*, size_t, size_t)>("__read_chk")(fd, to, size, room);
}

extern "C" int __poll_chk(pollfd* fds, nfds_t count, int timeoutMs, size_t room) {
    if (count > 0) lagBefore(fds[0].fd);
    return next<int (*)(pollfd*, nfds_t, int, size_t)>("__poll_chk")(fds, count, timeoutMs, room);
}

extern "C" int __ppoll_chk(pollfd* fds, nfds_t count, const timespec* limit, const sigset_t* mask,
                           size_t room) {
    if (count > 0) lagBefore(fds[0].fd);
    return next<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*, size_t)>("__ppoll_chk")(
        fds, count, limit, mask, room);
}
// NOLINTEND(bugprone-reserved-identifier)
