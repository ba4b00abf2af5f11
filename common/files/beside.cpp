// Files made beside a data file: temporary files of ours, their attributes, and backups.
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

#include "common/files/byte_buffer.h"

namespace zelk {

namespace {

// Failure places of the backups (segment 2300).
constexpr FailurePlace LinkNotKept{0x2300, 0x0010};     // the hard link under its temporary name
constexpr FailurePlace CopyCreating{0x2300, 0x0020};    // creating the copy
constexpr FailurePlace CopyReading{0x2300, 0x0021};     // reading the file for the copy
constexpr FailurePlace CopyWriting{0x2300, 0x0022};     // writing the copy
constexpr FailurePlace CopyFlushing{0x2300, 0x0023};    // flushing the copy to the disk
constexpr FailurePlace RenamingBackup{0x2300, 0x0030};  // renaming it over NAME.bak
constexpr FailurePlace BackupAside{0x2300, 0x0031};     // the previous NAME.bak kept aside

constexpr std::string_view TemporaryInfix = ".new-";
// Why a name of ours could not be had: every one tried was taken.
constexpr std::string_view NoFreeName = "no free temporary name beside it";
constexpr std::size_t TemporaryLetters = 6;
constexpr std::size_t CopyPiece = std::size_t{1} << 20;
// What one copy_file_range is asked to move (it may move less).
constexpr std::size_t CopyRange = std::size_t{1} << 30;

mode_t defaultCreationMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A fresh name for a temporary file of ours: the letters come from the kernel's random bytes
// (from the clock where it has none to give), so that no state is kept between names; a name
// that exists already is simply tried again by the caller.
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

// Why a previous NAME.bak could not be linked aside but may still be moved aside by rename: a
// link the system does not allow (another user's file where hard links are protected, a
// symbolic link on a file system without links to them).
bool linkRefused(int err) {
    return err == EPERM || err == EACCES || err == EMLINK || err == EXDEV || err == EOPNOTSUPP;
}

// Puts the temporary `from` (the new backup, complete and on the disk) in place as NAME.bak,
// the previous NAME.bak kept aside under a temporary name until the change it stands for is
// made (confirmBackup) or not (undoBackup). On failure the temporary is removed and the
// previous NAME.bak is as it was.
FileFailure placeBackup(int folder, const std::string& from, const std::string& backup,
                        PlacedBackup& placed) {
    placed = PlacedBackup{};
    const auto failed = [&](FileFailure f) {
        unlinkat(folder, from.c_str(), 0);
        placed = PlacedBackup{};
        return f;
    };
    struct stat previous;
    if (fstatat(folder, backup.c_str(), &previous, AT_SYMLINK_NOFOLLOW) == 0) {
        placed.hadPrevious = true;
        for (int attempt = 0; placed.aside.empty() && attempt < 100; ++attempt) {
            std::string aside = temporaryNameFor(backup);
            // A link of the entry itself (a symbolic link stays one), so that NAME.bak is
            // there all the time; where no such link may be made, the entry is moved aside.
            if (linkat(folder, backup.c_str(), folder, aside.c_str(), 0) == 0) {
                placed.aside = std::move(aside);
                break;
            }
            const int err = errno;
            if (err == EEXIST) continue;
            if (!linkRefused(err))
                return failed(systemFailure(err, FileStep::NamingBackup, BackupAside));
            if (renameat(folder, backup.c_str(), folder, aside.c_str()) != 0)
                return failed(systemFailure(errno, FileStep::NamingBackup, BackupAside));
            placed.aside = std::move(aside);
            placed.movedAside = true;
        }
        if (placed.aside.empty())
            return failed(refusedFailure(ErrTooManyFiles, BackupAside, NoFreeName));
    }
    if (renameat(folder, from.c_str(), folder, backup.c_str()) != 0) {
        const int err = errno;
        if (placed.movedAside) {
            renameat(folder, placed.aside.c_str(), folder, backup.c_str());
        } else if (!placed.aside.empty()) {
            unlinkat(folder, placed.aside.c_str(), 0);
        }
        return failed(systemFailure(err, FileStep::NamingBackup, RenamingBackup));
    }
    ::fsync(folder);
    placed.placed = true;
    return {};
}

// Keeps the file's old times on its copy, as the link of the file itself keeps them.
void keepTimes(int fd, const struct stat& file) {
    const timespec times[2] = {file.st_atim, file.st_mtim};
    futimens(fd, times);
}

// Whether copy_file_range is refused for these files as such (another file system, a kernel
// or a file system without it), so that a plain copy does the same.
bool kernelCopyRefused(int err) {
    return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF ||
           err == ETXTBSY || err == EPERM;
}

// Copies the file `fd` from `at` on to the end into `copy` by a read and a write per piece.
FileFailure copyByPieces(int fd, int copy, off_t at) {
    ByteBuffer piece;
    piece.reserve(CopyPiece);
    for (;;) {
        const Transfer read = readFullyAt(fd, piece.data(), CopyPiece, at);
        if (read.error != 0) return systemFailure(read.error, FileStep::Transferring, CopyReading);
        const Transfer written = writeFullyAt(copy, std::string_view(piece.data(), read.done), at);
        if (written.error != 0)
            return systemFailure(written.error, FileStep::Transferring, CopyWriting);
        at += static_cast<off_t>(read.done);
        if (read.done < CopyPiece) return {};
    }
}

// Copies the whole file `fd` into the new file `copy`: by the kernel (copy_file_range), which
// moves the bytes without bringing them through the program; by pieces where it is refused.
FileFailure copyWhole(int fd, int copy) {
    off_t at = 0;
    for (;;) {
        off_t from = at;
        off_t to = at;
        const ssize_t n = copy_file_range(fd, &from, copy, &to, CopyRange, 0);
        if (n == 0) return {};
        if (n > 0) {
            at += n;
            continue;
        }
        if (errno == EINTR) continue;
        if (kernelCopyRefused(errno)) return copyByPieces(fd, copy, at);
        const int err = errno;
        return systemFailure(
            err, FileStep::Transferring,
            err == ENOSPC || err == EDQUOT || err == EFBIG ? CopyWriting : CopyReading);
    }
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

FileFailure keepByLink(int folder, const std::string& base, int fd, const struct stat& file,
                       Kept& kept, PlacedBackup& placed) {
    kept = Kept::Made;
    const std::string backup = backupNameOf(base);
    removeStaleTemporaries(folder, backup);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = temporaryNameFor(backup);
        if (linkat(folder, base.c_str(), folder, temporary.c_str(), 0) != 0) {
            if (errno == EEXIST) continue;
            // A link the system does not allow (another user's file where hard links are
            // protected, a file system without them): a copy does the same.
            if (errno == EPERM || errno == EACCES || errno == EMLINK || errno == EXDEV)
                return keepByCopy(folder, base, fd, file, kept, placed);
            return systemFailure(errno, FileStep::Opening, LinkNotKept);
        }
        // The name led to the file when the link was made: else the link is not the backup.
        struct stat linked;
        if (fstatat(folder, temporary.c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0 ||
            !sameFile(linked, file)) {
            unlinkat(folder, temporary.c_str(), 0);
            return refusedFailure(ErrPathFileAccess, LinkNotKept,
                                  "swapped for another file as it was kept");
        }
        return placeBackup(folder, temporary, backup, placed);
    }
    return refusedFailure(ErrTooManyFiles, LinkNotKept, NoFreeName);
}

FileFailure keepByCopy(int folder, const std::string& base, int fd, const struct stat& file,
                       Kept& kept, PlacedBackup& placed) {
    kept = Kept::Made;
    placed = PlacedBackup{};
    const std::string backup = backupNameOf(base);
    removeStaleTemporaries(folder, backup);
    std::string temporary;
    Descriptor copy = createTemporary(folder, backup, temporary);
    if (!copy.isOpen()) {
        const int err = errno;
        // A folder that may not be written can hold no new file: the change goes without one.
        if (err == EACCES || err == EPERM || err == EROFS) {
            kept = Kept::Skipped;
            return {};
        }
        return systemFailure(err, FileStep::Opening, CopyCreating);
    }
    const auto failed = [&](FileFailure f) {
        copy.close();
        unlinkat(folder, temporary.c_str(), 0);
        return f;
    };
    if (const int err = giveAttributes(copy.get(), &file); err != 0)
        return failed(systemFailure(err, FileStep::Transferring, CopyCreating));
    if (const FileFailure f = copyWhole(fd, copy.get()); f.error != 0) return failed(f);
    keepTimes(copy.get(), file);
    if (::fsync(copy.get()) != 0)
        return failed(systemFailure(errno, FileStep::Transferring, CopyFlushing));
    if (const int err = copy.close(); err != 0 && err != EINTR)
        return failed(systemFailure(err, FileStep::Transferring, CopyFlushing));
    return placeBackup(folder, temporary, backup, placed);
}

void confirmBackup(int folder, PlacedBackup& placed) {
    if (placed.placed && !placed.aside.empty()) unlinkat(folder, placed.aside.c_str(), 0);
    placed = PlacedBackup{};
}

void undoBackup(int folder, const std::string& base, PlacedBackup& placed) {
    if (!placed.placed) return;
    const std::string backup = backupNameOf(base);
    if (placed.hadPrevious) {
        renameat(folder, placed.aside.c_str(), folder, backup.c_str());
    } else {
        unlinkat(folder, backup.c_str(), 0);
    }
    ::fsync(folder);
    placed = PlacedBackup{};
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
