// A test's failing disk, preloaded into a program (LD_PRELOAD): the calls by which the programs
// open, read, write, flush, size, link, rename, remove, copy and lock files are counted, and
// one of them is made to fail, exactly, as a failing or full disk would fail it.
//
//   ZELK_TEST_FAULT="N,E"        the Nth call counted fails with errno E (a number); N = 0:
//                                none fails, the calls are only counted
//   ZELK_TEST_FAULT_LOG=PATH     one line per call counted: "N NAME WHAT" (WHAT: the path, or
//                                "file" or "folder" for a descriptor, "file unlock" for a
//                                flock that releases), the failed one followed by " failed"
//   ZELK_TEST_REFUSE="NAME,E"    every call of the function NAME fails with E, uncounted (a
//                                system that refuses the call as such, e.g. copy_file_range
//                                between file systems)
//
// Counted: the calls on regular files and folders, and the path calls outside the system's own
// folders (/dev, /proc, /sys, /usr, /etc, /lib): the terminal and the pipes of a test are never
// failed. Each call goes on to the next definition (the system's, or a sanitizer's), found
// with dlsym. Without the variables every call is the system's own.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Settings {
    bool read = false;
    long failAt = 0;
    int failWith = 0;
    char refuse[64] = "";
    int refuseWith = 0;
    int log = -1;
    long count = 0;
};

Settings& settings() {
    static Settings s;
    if (!s.read) {
        s.read = true;
        if (const char* v = std::getenv("ZELK_TEST_FAULT"))
            std::sscanf(v, "%ld,%d", &s.failAt, &s.failWith);
        if (const char* v = std::getenv("ZELK_TEST_REFUSE")) {
            const char* comma = std::strchr(v, ',');
            if (comma != nullptr && static_cast<std::size_t>(comma - v) < sizeof s.refuse) {
                std::memcpy(s.refuse, v, static_cast<std::size_t>(comma - v));
                s.refuseWith = std::atoi(comma + 1);
            }
        }
        if (const char* v = std::getenv("ZELK_TEST_FAULT_LOG"))
            s.log = static_cast<int>(
                syscall(SYS_openat, AT_FDCWD, v, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    }
    return s;
}

// Whether the descriptor is a regular file or a folder (not the terminal, not a pipe).
const char* kindOf(int fd) {
    struct stat st {};
    if (syscall(SYS_fstat, fd, &st) != 0) return nullptr;
    if (S_ISREG(st.st_mode)) return "file";
    if (S_ISDIR(st.st_mode)) return "folder";
    return nullptr;
}

bool systemPath(const char* path) {
    static const char* const own[] = {"/dev/", "/proc/", "/sys/", "/usr/", "/etc/", "/lib"};
    for (const char* prefix : own)
        if (std::strncmp(path, prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

// Counts a call; true when it is to fail (errno set to what it fails with).
bool fails(const char* name, const char* what) {
    Settings& s = settings();
    if (s.refuseWith != 0 && std::strcmp(name, s.refuse) == 0) {
        errno = s.refuseWith;
        return true;
    }
    if (what == nullptr) return false;
    const long n = ++s.count;
    const bool failing = n == s.failAt;
    if (s.log >= 0) {
        char line[512];
        const int size = std::snprintf(line, sizeof line, "%ld %s %s%s\n", n, name, what,
                                       failing ? " failed" : "");
        if (size > 0)
            syscall(SYS_write, s.log, line,
                    static_cast<std::size_t>(
                        size < static_cast<int>(sizeof line) ? size : sizeof line - 1));
    }
    if (failing) errno = s.failWith;
    return failing;
}

bool failsOnFd(const char* name, int fd) {
    return fails(name, kindOf(fd));
}

bool failsOnPath(const char* name, const char* path) {
    return fails(name, path != nullptr && !systemPath(path) ? path : nullptr);
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list& args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
               ? static_cast<mode_t>(va_arg(args, int))
               : 0;
}

}  // namespace

#define ZELK_OPEN(NAME)                                                        \
    extern "C" int NAME(const char* path, int flags, ...) {                    \
        va_list args;                                                          \
        va_start(args, flags);                                                 \
        const mode_t mode = modeOf(flags, args);                               \
        va_end(args);                                                          \
        if (failsOnPath(#NAME, path)) return -1;                               \
        return next<int (*)(const char*, int, ...)>(#NAME)(path, flags, mode); \
    }
#define ZELK_OPENAT(NAME)                                                                \
    extern "C" int NAME(int dir, const char* path, int flags, ...) {                     \
        va_list args;                                                                    \
        va_start(args, flags);                                                           \
        const mode_t mode = modeOf(flags, args);                                         \
        va_end(args);                                                                    \
        if (failsOnPath(#NAME, path)) return -1;                                         \
        return next<int (*)(int, const char*, int, ...)>(#NAME)(dir, path, flags, mode); \
    }
ZELK_OPEN(open)
ZELK_OPEN(open64)
ZELK_OPENAT(openat)
ZELK_OPENAT(openat64)

// NOLINTBEGIN(bugprone-reserved-identifier): a hardened build calls the C library's
// fortified entry points in place of open and read, under these reserved names; the preload
// must define them to stand in for them.
// The forms a fortified build calls.
extern "C" int __open_2(const char* path, int flags) {
    if (failsOnPath("open", path)) return -1;
    return next<int (*)(const char*, int)>("__open_2")(path, flags);
}
extern "C" int __open64_2(const char* path, int flags) {
    if (failsOnPath("open64", path)) return -1;
    return next<int (*)(const char*, int)>("__open64_2")(path, flags);
}
extern "C" int __openat_2(int dir, const char* path, int flags) {
    if (failsOnPath("openat", path)) return -1;
    return next<int (*)(int, const char*, int)>("__openat_2")(dir, path, flags);
}
extern "C" int __openat64_2(int dir, const char* path, int flags) {
    if (failsOnPath("openat64", path)) return -1;
    return next<int (*)(int, const char*, int)>("__openat64_2")(dir, path, flags);
}

extern "C" ssize_t read(int fd, void* to, size_t size) {
    if (failsOnFd("read", fd)) return -1;
    return next<ssize_t (*)(int, void*, size_t)>("read")(fd, to, size);
}
extern "C" ssize_t __read_chk(int fd, void* to, size_t size, size_t room) {
    if (failsOnFd("read", fd)) return -1;
    return next<ssize_t (*)(int, void*, size_t, size_t)>("__read_chk")(fd, to, size, room);
}
extern "C" ssize_t pread(int fd, void* to, size_t size, off_t at) {
    if (failsOnFd("pread", fd)) return -1;
    return next<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, to, size, at);
}
extern "C" ssize_t pread64(int fd, void* to, size_t size, off_t at) {
    if (failsOnFd("pread64", fd)) return -1;
    return next<ssize_t (*)(int, void*, size_t, off_t)>("pread64")(fd, to, size, at);
}
extern "C" ssize_t __pread_chk(int fd, void* to, size_t size, off_t at, size_t room) {
    if (failsOnFd("pread", fd)) return -1;
    return next<ssize_t (*)(int, void*, size_t, off_t, size_t)>("__pread_chk")(fd, to, size, at,
                                                                               room);
}
extern "C" ssize_t __pread64_chk(int fd, void* to, size_t size, off_t at, size_t room) {
    if (failsOnFd("pread64", fd)) return -1;
    return next<ssize_t (*)(int, void*, size_t, off_t, size_t)>("__pread64_chk")(fd, to, size, at,
                                                                                 room);
}
// NOLINTEND(bugprone-reserved-identifier)
extern "C" ssize_t write(int fd, const void* from, size_t size) {
    if (failsOnFd("write", fd)) return -1;
    return next<ssize_t (*)(int, const void*, size_t)>("write")(fd, from, size);
}
extern "C" ssize_t pwrite(int fd, const void* from, size_t size, off_t at) {
    if (failsOnFd("pwrite", fd)) return -1;
    return next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, from, size, at);
}
extern "C" ssize_t pwrite64(int fd, const void* from, size_t size, off_t at) {
    if (failsOnFd("pwrite64", fd)) return -1;
    return next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64")(fd, from, size, at);
}
// A flush that does not fail returns at once while calls are failed: what is tested is the
// order of the steps, and a test's files need not reach the disk.
extern "C" int fsync(int fd) {
    if (failsOnFd("fsync", fd)) return -1;
    if (settings().failAt != 0) return 0;
    return next<int (*)(int)>("fsync")(fd);
}
extern "C" int fdatasync(int fd) {
    if (failsOnFd("fdatasync", fd)) return -1;
    if (settings().failAt != 0) return 0;
    return next<int (*)(int)>("fdatasync")(fd);
}
// posix_fallocate returns its error rather than setting errno.
extern "C" int posix_fallocate(int fd, off_t at, off_t size) {
    if (failsOnFd("posix_fallocate", fd)) return errno;
    return next<int (*)(int, off_t, off_t)>("posix_fallocate")(fd, at, size);
}
extern "C" int posix_fallocate64(int fd, off_t at, off_t size) {
    if (failsOnFd("posix_fallocate64", fd)) return errno;
    return next<int (*)(int, off_t, off_t)>("posix_fallocate64")(fd, at, size);
}
extern "C" int fchmod(int fd, mode_t mode) {
    if (failsOnFd("fchmod", fd)) return -1;
    return next<int (*)(int, mode_t)>("fchmod")(fd, mode);
}
extern "C" int fchown(int fd, uid_t owner, gid_t group) {
    if (failsOnFd("fchown", fd)) return -1;
    return next<int (*)(int, uid_t, gid_t)>("fchown")(fd, owner, group);
}
extern "C" int link(const char* from, const char* to) {
    if (failsOnPath("link", to)) return -1;
    return next<int (*)(const char*, const char*)>("link")(from, to);
}
extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    if (failsOnPath("linkat", to)) return -1;
    return next<int (*)(int, const char*, int, const char*, int)>("linkat")(fromDir, from, toDir,
                                                                            to, flags);
}
extern "C" int rename(const char* from, const char* to) {
    if (failsOnPath("rename", to)) return -1;
    return next<int (*)(const char*, const char*)>("rename")(from, to);
}
extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
    if (failsOnPath("renameat", to)) return -1;
    return next<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
}
extern "C" int unlinkat(int dir, const char* path, int flags) {
    if (failsOnPath("unlinkat", path)) return -1;
    return next<int (*)(int, const char*, int)>("unlinkat")(dir, path, flags);
}
extern "C" ssize_t copy_file_range(int in, off_t* inAt, int out, off_t* outAt, size_t size,
                                   unsigned flags) {
    if (failsOnFd("copy_file_range", out)) return -1;
    return next<ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned)>("copy_file_range")(
        in, inAt, out, outAt, size, flags);
}
extern "C" int ftruncate(int fd, off_t size) {
    if (failsOnFd("ftruncate", fd)) return -1;
    return next<int (*)(int, off_t)>("ftruncate")(fd, size);
}
extern "C" int ftruncate64(int fd, off_t size) {
    if (failsOnFd("ftruncate64", fd)) return -1;
    return next<int (*)(int, off_t)>("ftruncate64")(fd, size);
}
extern "C" int flock(int fd, int operation) {
    const char* kind = kindOf(fd);
    const bool unlock = (operation & LOCK_UN) != 0;
    if (fails("flock", kind == nullptr ? nullptr : unlock ? "file unlock" : kind)) return -1;
    return next<int (*)(int, int)>("flock")(fd, operation);
}
