// A program slow to go on after its writes, preloaded into it (LD_PRELOAD): each write returns
// late, after its bytes have gone out, signals or not, as on a loaded machine or a slow disk.
// What the test does in that moment comes before the program's next step.
//
//   ZELK_TEST_TERMINAL_LAG_MS=N   every write to a terminal, N milliseconds: the program
//                                 descheduled right after the write that woke its reader
//   ZELK_TEST_FILE_LAG_US=N       every pwrite to a regular file, N microseconds: a pass over
//                                 the records that lasts long enough to be cut in the middle
//
// Without the variables, write and pwrite are the system's own.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

long setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atol(value) : 0L;
}

long terminalLagUs() {
    static const long lag = setting("ZELK_TEST_TERMINAL_LAG_MS") * 1000;
    return lag;
}

long fileLagUs() {
    static const long lag = setting("ZELK_TEST_FILE_LAG_US");
    return lag;
}

// Sleeps `us` microseconds however many signals come meanwhile; errno is kept.
void lag(long us) {
    const int error = errno;
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += us / 1000000;
    until.tv_nsec += (us % 1000000) * 1000;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    errno = error;
}

bool regularFile(int fd) {
    struct stat st {};
    return syscall(SYS_fstat, fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
    const auto written = static_cast<ssize_t>(syscall(SYS_write, fd, bytes, size));
    if (written > 0 && terminalLagUs() > 0) {
        const int error = errno;
        const bool terminal = isatty(fd) == 1;
        errno = error;
        if (terminal) lag(terminalLagUs());
    }
    return written;
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t size, off_t at) {
    const auto written = static_cast<ssize_t>(syscall(SYS_pwrite64, fd, bytes, size, at));
    if (written > 0 && fileLagUs() > 0 && regularFile(fd)) lag(fileLagUs());
    return written;
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t size, off_t at) {
    return pwrite(fd, bytes, size, at);
}
