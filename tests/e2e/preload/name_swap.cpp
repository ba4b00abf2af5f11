// A rival's swap held still, preloaded into a program (LD_PRELOAD): at one call of the program
// on a data file's name, the name is exchanged (renameat2 with RENAME_EXCHANGE, in the current
// folder) with another entry, as a hostile user swapping the two names in a loop would have it
// at that moment, exactly.
//
//   ZELK_TEST_SWAP="NAME,KIND,MOMENT,NTH,WITH"
//     KIND    open:   an open of NAME (open, openat and their forms)
//             link:   a hard link made of NAME (link, linkat: the backup's link)
//             create: the creation of a file whose name begins with "NAME." (a temporary file
//                     of ours beside NAME, or beside NAME.bak)
//     MOMENT  before: NAME and WITH are exchanged right before the call and back right after
//                     it (what a check made after the call cannot see)
//             after:  they are exchanged right after the call, and stay so
//     NTH     the NTH such call (from 1) is the one
//   ZELK_TEST_SWAP_LOG=PATH  "swapped" is written there once the exchange was made
//
// Every call goes on to the next definition (the system's, or a sanitizer's), found with
// dlsym. Without the variable every call is the system's own.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Kind { None, Open, Link, Create };

struct Swap {
    bool read = false;
    char name[128] = "";
    char with[128] = "";
    Kind kind = Kind::None;
    bool before = false;
    int nth = 0;
    int seen = 0;
    const char* log = nullptr;
};

Swap& swap() {
    static Swap s;
    if (s.read) return s;
    s.read = true;
    const char* v = std::getenv("ZELK_TEST_SWAP");
    char kind[16] = "";
    char moment[16] = "";
    if (v == nullptr || std::sscanf(v, "%127[^,],%15[^,],%15[^,],%d,%127s", s.name, kind, moment,
                                    &s.nth, s.with) != 5)
        return s;
    if (std::strcmp(kind, "open") == 0) s.kind = Kind::Open;
    if (std::strcmp(kind, "link") == 0) s.kind = Kind::Link;
    if (std::strcmp(kind, "create") == 0) s.kind = Kind::Create;
    s.before = std::strcmp(moment, "before") == 0;
    s.log = std::getenv("ZELK_TEST_SWAP_LOG");
    return s;
}

const char* baseOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

bool matches(Kind kind, const char* path, int flags) {
    const Swap& s = swap();
    if (s.kind != kind || path == nullptr) return false;
    const char* base = baseOf(path);
    if (kind == Kind::Create) {
        const std::size_t n = std::strlen(s.name);
        return (flags & O_CREAT) != 0 && std::strncmp(base, s.name, n) == 0 && base[n] == '.';
    }
    return std::strcmp(base, s.name) == 0;
}

void exchange() {
    Swap& s = swap();
    syscall(SYS_renameat2, AT_FDCWD, s.name, AT_FDCWD, s.with, 2 /* RENAME_EXCHANGE */);
}

// Whether this call is the one: counted when it matches.
bool isTheOne(Kind kind, const char* path, int flags) {
    Swap& s = swap();
    if (!matches(kind, path, flags)) return false;
    return ++s.seen == s.nth;
}

void swapped() {
    const Swap& s = swap();
    if (s.log == nullptr) return;
    const int fd = static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, s.log, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd < 0) return;
    syscall(SYS_write, fd, "swapped\n", 8);
    syscall(SYS_close, fd);
}

// Runs `call` with the exchange around it when it is the one.
template <typename Call>
auto around(Kind kind, const char* path, int flags, Call call) {
    if (!isTheOne(kind, path, flags)) return call();
    const Swap& s = swap();
    if (s.before) exchange();
    auto result = call();
    exchange();
    swapped();
    return result;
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

Kind openKind(const char* path, int flags) {
    return matches(Kind::Create, path, flags) ? Kind::Create : Kind::Open;
}

}  // namespace

#define ZELK_OPEN(NAME)                                                            \
    extern "C" int NAME(const char* path, int flags, ...) {                        \
        va_list args;                                                              \
        va_start(args, flags);                                                     \
        const mode_t mode = modeOf(flags, args);                                   \
        va_end(args);                                                              \
        return around(openKind(path, flags), path, flags, [&] {                    \
            return next<int (*)(const char*, int, ...)>(#NAME)(path, flags, mode); \
        });                                                                        \
    }
#define ZELK_OPENAT(NAME)                                                                    \
    extern "C" int NAME(int dir, const char* path, int flags, ...) {                         \
        va_list args;                                                                        \
        va_start(args, flags);                                                               \
        const mode_t mode = modeOf(flags, args);                                             \
        va_end(args);                                                                        \
        return around(openKind(path, flags), path, flags, [&] {                              \
            return next<int (*)(int, const char*, int, ...)>(#NAME)(dir, path, flags, mode); \
        });                                                                                  \
    }
ZELK_OPEN(open)
ZELK_OPEN(open64)
ZELK_OPENAT(openat)
ZELK_OPENAT(openat64)

// NOLINTBEGIN(bugprone-reserved-identifier): a hardened build calls the C library's
// fortified entry points in place of open and read, under these reserved names; the preload
// must define them to stand in for them.
extern "C" int __open_2(const char* path, int flags) {
    return around(openKind(path, flags), path, flags,
                  [&] { return next<int (*)(const char*, int)>("__open_2")(path, flags); });
}
extern "C" int __open64_2(const char* path, int flags) {
    return around(openKind(path, flags), path, flags,
                  [&] { return next<int (*)(const char*, int)>("__open64_2")(path, flags); });
}
extern "C" int __openat_2(int dir, const char* path, int flags) {
    return around(openKind(path, flags), path, flags, [&] {
        return next<int (*)(int, const char*, int)>("__openat_2")(dir, path, flags);
    });
}
extern "C" int __openat64_2(int dir, const char* path, int flags) {
    return around(openKind(path, flags), path, flags, [&] {
        return next<int (*)(int, const char*, int)>("__openat64_2")(dir, path, flags);
    });
}
// NOLINTEND(bugprone-reserved-identifier)

extern "C" int link(const char* from, const char* to) {
    return around(Kind::Link, from, 0,
                  [&] { return next<int (*)(const char*, const char*)>("link")(from, to); });
}
extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    return around(Kind::Link, from, 0, [&] {
        return next<int (*)(int, const char*, int, const char*, int)>("linkat")(fromDir, from,
                                                                                toDir, to, flags);
    });
}
