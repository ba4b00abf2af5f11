// Names made beside a data file: the folder of a file, temporary files of ours and their
// attributes, the backup's name.
#include "common/files/beside.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace zelk {

namespace {

constexpr std::string_view TemporaryInfix = ".new-";
constexpr std::size_t TemporaryLetters = 6;

mode_t defaultCreationMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The names of the folder for which `wanted` holds.
template <typename Wanted>
std::vector<std::string> namesIn(int folder, Wanted wanted) {
    std::vector<std::string> names;
    const int copy = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return names;
    DIR* dir = fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return names;
    }
    // The copy shares its position with the folder's descriptor, which an earlier look may
    // have left at the end: every look starts from the first entry.
    rewinddir(dir);
    while (dirent* entry = readdir(dir))
        if (wanted(std::string_view(entry->d_name))) names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

}  // namespace

bool locateFile(const std::string& name, const struct stat& identity, Descriptor& folder,
                std::string& base) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(name.c_str(), nullptr),
                                                               &std::free);
    if (!resolved) return false;
    const std::string path(resolved.get());
    base = baseOf(path);
    folder = openFolder(folderOf(path));
    struct stat named;
    return folder.isOpen() &&
           fstatat(folder.get(), base.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameFile(named, identity);
}

// The letters come from the kernel's random bytes (from the clock where it has none to give), so
// that no state is kept between names.
std::string temporaryNameFor(const std::string& base) {
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[TemporaryLetters];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        auto state = static_cast<unsigned long long>(now.tv_nsec) ^
                     (static_cast<unsigned long long>(getpid()) << 32);
        for (unsigned char& byte : random) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            byte = static_cast<unsigned char>(state >> 33);
        }
    }
    std::string name = base + std::string(TemporaryInfix);
    for (const unsigned char byte : random) name.push_back(Letters[byte % (sizeof Letters - 1)]);
    return name;
}

bool isTemporaryName(std::string_view base, std::string_view candidate) {
    if (candidate.size() != base.size() + TemporaryInfix.size() + TemporaryLetters) return false;
    if (candidate.substr(0, base.size()) != base) return false;
    if (candidate.substr(base.size(), TemporaryInfix.size()) != TemporaryInfix) return false;
    for (char c : candidate.substr(base.size() + TemporaryInfix.size())) {
        const bool letter =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letter) return false;
    }
    return true;
}

Descriptor createTemporary(int folder, const std::string& base, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = temporaryNameFor(base);
        Descriptor fd = createInFolder(folder, candidate);
        if (fd.isOpen()) {
            name = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return Descriptor();
}

void removeStaleTemporaries(int folder, const std::string& base) {
    for (const std::string& name :
         namesIn(folder, [&](std::string_view n) { return isTemporaryName(base, n); })) {
        struct stat st;
        if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(folder, name.c_str(), 0);
    }
}

int giveAttributes(int fd, const struct stat* old) {
    if (old == nullptr) return fchmod(fd, defaultCreationMode()) == 0 ? 0 : errno;
    // Owner first: changing it can clear the set-id bits that fchmod then sets. Where the
    // system refuses the owner (an operator who is not root), the group alone may still be
    // kept; where it refuses both, the new file is the operator's. Any other failure is the
    // disk's, and fails the new file.
    const auto refused = [](int err) { return err == EPERM || err == EINVAL; };
    bool ownerKept = fchown(fd, old->st_uid, old->st_gid) == 0;
    if (!ownerKept && !refused(errno)) return errno;
    bool groupKept = ownerKept;
    if (!groupKept) {
        groupKept = fchown(fd, static_cast<uid_t>(-1), old->st_gid) == 0;
        if (!groupKept && !refused(errno)) return errno;
    }
    mode_t mode = old->st_mode & 07777;
    // A set-id bit is kept only for the old owner and group: never handed to the operator.
    struct stat now;
    if (!ownerKept || !groupKept || fstat(fd, &now) != 0 || now.st_uid != old->st_uid ||
        now.st_gid != old->st_gid)
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    return fchmod(fd, mode) == 0 ? 0 : errno;
}

std::string backupNameOf(std::string_view base) {
    return std::string(base) + ".bak";
}

nlink_t linksWithoutOurs(int folder, const std::string& base, const struct stat& file) {
    const std::string backup = backupNameOf(base);
    for (const std::string& name : namesIn(folder, [&](std::string_view n) {
             return n == backup || isTemporaryName(backup, n) || isTemporaryName(base, n);
         })) {
        struct stat st;
        if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(st, file))
            unlinkat(folder, name.c_str(), 0);
    }
    struct stat now;
    if (fstatat(folder, base.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return file.st_nlink;
    return now.st_nlink;
}

}  // namespace zelk
