// A test's hold on fsync, preloaded into a program (LD_PRELOAD) to stretch the moments around a
// file's flush, as a slow disk would, but exactly: with ZELK_TEST_FSYNC_HOLD="N,M" set, every
// fsync first writes one byte to descriptor N ('f' for a file, 'd' for a folder) and waits for
// one byte on descriptor M before it flushes. The test acts in that moment, then lets the
// program go on. Without the variable, fsync is the system's own.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

int notifyFd = -1;
int resumeFd = -1;
bool configured = false;

void configure() {
    configured = true;
    const char* value = std::getenv("ZELK_TEST_FSYNC_HOLD");
    if (value == nullptr || std::sscanf(value, "%d,%d", &notifyFd, &resumeFd) != 2) {
        notifyFd = resumeFd = -1;
    }
}

void hold(int fd) {
    if (!configured) configure();
    if (notifyFd < 0) return;
    struct stat st {};
    const char kind = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? 'd' : 'f';
    if (write(notifyFd, &kind, 1) != 1) return;  // the test has gone: go on
    char resume = 0;
    if (read(resumeFd, &resume, 1) != 1) return;
}

}  // namespace

extern "C" int fsync(int fd) {
    hold(fd);
    return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
    hold(fd);
    return static_cast<int>(syscall(SYS_fdatasync, fd));
}
