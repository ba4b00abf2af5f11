// A program slow to go on after its output, preloaded into it (LD_PRELOAD): with
// ZELK_TEST_TERMINAL_LAG_MS=N set, every write to a terminal returns N milliseconds after the
// bytes have gone out, signals or not, as when the program is descheduled right after the write
// that woke its reader (a loaded machine, a slow link). What the terminal does in that moment
// comes before the program's next step. Without the variable, write is the system's own.
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

long lagMs() {
    static const long lag = [] {
        const char* value = std::getenv("ZELK_TEST_TERMINAL_LAG_MS");
        return value != nullptr ? std::atol(value) : 0L;
    }();
    return lag;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
    const auto written = static_cast<ssize_t>(syscall(SYS_write, fd, bytes, size));
    const int error = errno;
    if (written > 0 && lagMs() > 0 && isatty(fd) == 1) {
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
    return written;
}
