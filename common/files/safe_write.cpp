// Whole files read and replaced safely.
//
// Opening. The name is opened as it is, the kernel following any symbolic link (so
// fs.protected_symlinks and the folder permissions along the way apply), with O_NONBLOCK and
// O_NOCTTY so that a FIFO or a terminal can neither hang nor adopt the program before fstat
// refuses it. Because the kernel's link protection is off on many machines, its rule is
// applied here too: in a sticky folder that others may write, a link is not followed unless
// the operator or the folder's owner owns it. Links are read (readlink) only for that check;
// nothing is ever opened by a resolved name. The folder that holds the file is found from the
// file actually opened: what realpath names must be that same device and inode, and from
// there on the folder is used through one descriptor (openat, renameat, unlinkat).
//
// Replacing. The new contents are ready in memory before anything is created. Under the
// file's lock (flock, see file_lock.h), with the name checked to still lead to the file:
//   - Rename: stale temporary files of ours beside the file are removed; a temporary file is
//     created (O_EXCL), given the file's owner, group and permission bits where the system
//     allows it, written, flushed and renamed over the name; the folder is flushed then.
//     A kill at any moment leaves the old file or the new one, whole.
//   - In place (the file has other hard links, or the folder may not be written): the new
//     length is checked against the file-size limit and reserved (posix_fallocate); the old
//     bytes about to be overwritten are kept in memory; every write's count is checked; the
//     file is cut to the new length and flushed. On any failure the kept bytes and the old
//     length are put back. A kill part-way can leave a mixed file: only the rename is atomic.
#include "common/files/safe_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/files/descriptor.h"
#include "common/files/file_lock.h"
#include "common/program_end/program_end.h"

namespace zelk {

// Failure places of the safe writer (segment 1200, beside the text files' own, from 0100 on).
constexpr FailurePlace LinkRefused{0x1200, 0x0100};        // the sticky-folder rule, or swapped
constexpr FailurePlace OpeningToRead{0x1200, 0x0110};      // opening for reading
constexpr FailurePlace NotReadable{0x1200, 0x0111};        // not a regular file, or too large
constexpr FailurePlace ReadingDisk{0x1200, 0x0112};        // reading from the disk
constexpr FailurePlace OpeningToWrite{0x1200, 0x0120};     // opening for writing
constexpr FailurePlace NotWritable{0x1200, 0x0121};        // not a regular file, or read-only
constexpr FailurePlace FolderOfFile{0x1200, 0x0122};       // the folder of the file opened
constexpr FailurePlace MissingInFolder{0x1200, 0x0123};    // a missing file, unwritable folder
constexpr FailurePlace SizeLimit{0x1200, 0x0130};          // the file-size limit
constexpr FailurePlace CreatingTemporary{0x1200, 0x0131};  // creating the temporary file
constexpr FailurePlace WritingTemporary{0x1200, 0x0132};   // writing the temporary file
constexpr FailurePlace FlushingTemporary{0x1200, 0x0133};  // flushing it to the disk
constexpr FailurePlace RenamingIntoPlace{0x1200, 0x0134};  // renaming it over the name
constexpr FailurePlace InPlaceOldBytes{0x1200, 0x0140};    // in place: reading the old bytes
constexpr FailurePlace InPlaceReserving{0x1200, 0x0141};   // in place: reserving the new length
constexpr FailurePlace InPlaceWriting{0x1200, 0x0142};     // in place: writing
constexpr FailurePlace InPlaceCutting{0x1200, 0x0143};     // in place: cutting and flushing
constexpr FailurePlace TakingLock{0x1200, 0x0150};         // taking the lock
constexpr FailurePlace ReadingUnderLock{0x1200, 0x0151};   // reading the file again under it

namespace {

constexpr std::size_t ReadPiece = std::size_t{1} << 20;
// Below this many bytes a buffer is left to fault its pages in one by one.
constexpr std::size_t PopulateAtLeast = std::size_t{256} << 10;
constexpr std::size_t ComparePiece = std::size_t{64} << 10;
constexpr int MaxLinkDepth = 40;
constexpr int MaxReopenings = 20;
constexpr std::string_view TemporaryInfix = ".new-";
constexpr std::size_t TemporaryLetters = 6;

FileFailure failure(int error, FailurePlace place) {
    return {error, place};
}

std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool folderExists(const std::string& path) {
    struct stat st;
    return stat(folderOf(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool sameFileStat(const struct stat& a, const struct stat& b) {
    return sameFile(a.st_dev, a.st_ino, b.st_dev, b.st_ino);
}

// The report for a failed open().
int openError(int err, const std::string& path, bool forReading) {
    switch (err) {
        case ENOENT:
            return forReading && folderExists(path) ? ErrFileNotFound : ErrPathNotFound;
        case ENOTDIR:
            return ErrPathNotFound;
        case EMFILE:
        case ENFILE:
            return ErrTooManyFiles;
        case EBUSY:
        case EAGAIN:
            return ErrPermissionDenied;
        case ENOSPC:
        case EDQUOT:
            return ErrDiskFull;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case ELOOP:
        case ENXIO:
        case ENAMETOOLONG:
        case EINVAL:
            return ErrPathFileAccess;
        default:
            return ErrDeviceIo;
    }
}

// The report for a failed write(), fsync() or ftruncate().
int writeError(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return ErrDiskFull;
        default:
            return ErrDeviceIo;
    }
}

void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);  // never retried: the descriptor is gone either way
    fd = -1;
}

// ---- the link rule ----

// The first link met on the way from the name, if any.
struct FirstLink {
    bool present = false;
    struct stat link {};
};

// Applies the rule of protected symbolic links to every link on the way from `name` (the
// kernel applies it too where it is switched on): in a folder that is sticky and may be
// written by others, a link is followed only when its owner is the operator or the folder's
// owner. False when a link is refused. Links are only looked at here, never opened.
bool linksMayBeFollowed(const std::string& name, FirstLink& first) {
    std::string path = name;
    for (int depth = 0; depth < MaxLinkDepth; ++depth) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (depth == 0) {
            first.present = true;
            first.link = st;
        }
        struct stat folder;
        if (stat(folderOf(path).c_str(), &folder) != 0) return false;
        const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
        if (shared && st.st_uid != geteuid() && st.st_uid != folder.st_uid) return false;
        std::vector<char> to(PATH_MAX + 1);
        ssize_t n = readlink(path.c_str(), to.data(), to.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= to.size()) return false;
        std::string next(to.data(), static_cast<std::size_t>(n));
        path = next[0] == '/' ? next : folderOf(path).append("/").append(next);
    }
    return true;  // the kernel ends a longer chain with ELOOP
}

// The first link of the name is still the one that was checked (a link swapped in between
// would have escaped the check).
bool sameFirstLink(const std::string& name, const FirstLink& first) {
    struct stat st;
    const bool isLink = lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (isLink != first.present) return false;
    return !isLink || sameFileStat(st, first.link);
}

// Opens the name as the kernel resolves it, after the link rule; -1 with the failure set
// (and `openErrno` the errno of a refused open, 0 when the link rule refused).
int openChecked(const std::string& name, int flags, bool forReading, FailurePlace place,
                FileFailure& failed, int& openErrno) {
    openErrno = 0;
    FirstLink first;
    if (!linksMayBeFollowed(name, first)) {
        failed = failure(ErrPathFileAccess, LinkRefused);
        return -1;
    }
    int fd = ::open(name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        openErrno = errno;
        failed = failure(openError(openErrno, name, forReading), place);
        return -1;
    }
    if (!sameFirstLink(name, first)) {
        ::close(fd);
        failed = failure(ErrPathFileAccess, LinkRefused);
        return -1;
    }
    return fd;
}

// ---- whole writes ----

// Writes all bytes from `offset` on; returns 0 or the errno of the failure. A write that
// takes fewer bytes is continued; one that takes none (as at a size limit) is a full disk.
int writeAllAt(int fd, std::string_view bytes, off_t offset, std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + written, bytes.size() - written,
                             offset + static_cast<off_t>(written));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

// Reads `size` bytes from offset 0 (fewer when the file is shorter); 0 or the errno.
int readAllAt(int fd, std::size_t size, std::string& into) {
    into.resize(size);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, into.data() + done, size - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    into.resize(done);
    return 0;
}

// The file-size limit lets a file of `size` bytes be written.
bool fitsSizeLimit(std::size_t size) {
    rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    return size <= limit.rlim_cur;
}

mode_t defaultCreationMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// ---- the steps under the lock ----

// Removes temporary files of ours left beside the file by a run that was killed. Only under
// the file's lock: a temporary file is created only under it, so none is in use now.
void removeStaleTemporaries(const Replacement& target) {
    int copy = fcntl(target.folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    DIR* dir = fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return;
    }
    std::vector<std::string> stale;
    while (dirent* entry = readdir(dir)) {
        if (isTemporaryName(target.base, entry->d_name)) stale.emplace_back(entry->d_name);
    }
    closedir(dir);
    for (const std::string& name : stale) {
        struct stat st;
        if (fstatat(target.folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            unlinkat(target.folder, name.c_str(), 0);
    }
}

// Creates a temporary file of ours inside the folder; -1 with errno set.
int createTemporary(Replacement& target) {
    static unsigned long counter = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long state = static_cast<unsigned long long>(now.tv_nsec) ^
                               (static_cast<unsigned long long>(now.tv_sec) << 20) ^
                               (static_cast<unsigned long long>(getpid()) << 40) ^ ++counter;
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = target.base + std::string(TemporaryInfix);
        for (std::size_t i = 0; i < TemporaryLetters; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            name.push_back(Letters[(state >> 33) % (sizeof Letters - 1)]);
        }
        int fd = openat(target.folder, name.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            target.temporary = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// Gives the temporary file the old file's owner, group and permission bits where the system
// allows it. An operator who may not give a file away becomes its owner; the group is kept
// where the operator belongs to it; the set-id bits are then dropped (they would now speak
// for another user).
void takeAttributes(int fd, const Replacement& target) {
    if (target.file < 0) {
        fchmod(fd, defaultCreationMode());
        return;
    }
    const struct stat& old = target.opened;
    // Owner first: changing it can clear the set-id bits that fchmod then sets. Where the
    // system refuses the owner (an operator who is not root), the group alone may still be
    // kept; where it refuses both, the new file is the operator's.
    const bool ownerKept = fchown(fd, old.st_uid, old.st_gid) == 0;
    const bool groupKept = ownerKept || fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    mode_t mode = old.st_mode & 07777;
    // A set-id bit is kept only for the old owner and group: never handed to the operator.
    struct stat now;
    if (!ownerKept || !groupKept || fstat(fd, &now) != 0 || now.st_uid != old.st_uid ||
        now.st_gid != old.st_gid)
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    fchmod(fd, mode);
}

// The name still leads to the file that was opened (or is still missing).
bool nameStillLeadsToFile(const Replacement& target) {
    struct stat named;
    if (fstatat(target.folder, target.base.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return target.file < 0 && errno == ENOENT;
    return target.file >= 0 && sameFileStat(named, target.opened);
}

ReplaceResult failed(int error, FailurePlace place) {
    return {ReplaceOutcome::Failed, failure(error, place)};
}

ReplaceResult replaceByRename(Replacement& target, std::string_view contents, bool& refused) {
    refused = false;
    if (target.file >= 0) removeStaleTemporaries(target);
    int fd = createTemporary(target);
    if (fd < 0) {
        int err = errno;
        // A folder that may not be written, beside a file that may: write in place.
        if (target.file >= 0 && (err == EACCES || err == EPERM || err == EROFS)) {
            refused = true;
            return {};
        }
        return failed(openError(err, target.name, false), CreatingTemporary);
    }
    takeAttributes(fd, target);
    std::size_t written = 0;
    int err = writeAllAt(fd, contents, 0, written);
    if (err != 0) {
        ::close(fd);
        return failed(writeError(err), WritingTemporary);
    }
    if (::fsync(fd) != 0) {
        err = errno;
        ::close(fd);
        return failed(writeError(err), FlushingTemporary);
    }
    if (::close(fd) != 0 && errno != EINTR) return failed(writeError(errno), FlushingTemporary);
    // What remains between this check and the rename is a window of a few system calls in
    // which the name could be swapped again; renameat then replaces whatever entry is there
    // (a link itself, never its target), so nothing outside this folder is ever written.
    if (!nameStillLeadsToFile(target)) return {ReplaceOutcome::Changed, {}};
    if (renameat(target.folder, target.temporary.c_str(), target.folder, target.base.c_str()) !=
        0) {
        err = errno;
        // A sticky folder may refuse the rename over another user's file that may be written.
        if (target.file >= 0 && (err == EACCES || err == EPERM)) {
            refused = true;
            return {};
        }
        return failed(openError(err, target.name, false), RenamingIntoPlace);
    }
    target.temporary.clear();
    ::fsync(target.folder);  // the new file is in place and complete; this hastens the entry
    return {};
}

ReplaceResult replaceInPlace(Replacement& target, std::string_view contents) {
    const int fd = target.file;
    struct stat now;
    if (fstat(fd, &now) != 0) return failed(ErrDeviceIo, InPlaceOldBytes);
    const auto oldSize = static_cast<std::size_t>(now.st_size);
    // The old bytes that the new ones will cover, to put back after a failure.
    std::string kept;
    int err = readAllAt(fd, std::min(oldSize, contents.size()), kept);
    if (err == EBADF) return failed(ErrPathFileAccess, InPlaceOldBytes);  // opened write-only
    if (err != 0) return failed(ErrDeviceIo, InPlaceOldBytes);
    if (contents.size() > oldSize) {
        // Fails up front on a full disk; it lengthens the file, which is cut back below.
        err = posix_fallocate(fd, 0, static_cast<off_t>(contents.size()));
        if (err != 0 && err != EOPNOTSUPP && err != EINVAL) {
            if (ftruncate(fd, static_cast<off_t>(oldSize)) != 0)
                return failed(ErrDiskFull, InPlaceReserving);
            return failed(writeError(err), InPlaceReserving);
        }
    }
    std::size_t written = 0;
    FailurePlace step = InPlaceWriting;
    err = writeAllAt(fd, contents, 0, written);
    if (err == 0) {
        step = InPlaceCutting;
        if (ftruncate(fd, static_cast<off_t>(contents.size())) != 0 || ::fsync(fd) != 0)
            err = errno;
    }
    if (err == 0) return {};
    // Put back what was overwritten, and the old length.
    std::size_t restored = 0;
    const bool back =
        writeAllAt(fd, std::string_view(kept).substr(0, std::min(written, kept.size())), 0,
                   restored) == 0 &&
        ftruncate(fd, static_cast<off_t>(oldSize)) == 0 && ::fsync(fd) == 0;
    if (!back) return failed(ErrDiskFull, step);
    return failed(writeError(err), step);
}

// Opens the name again after another of our programs renamed a new file over it.
FileFailure reopen(Replacement& target) {
    std::string name = target.name;
    releaseReplacement(target);
    return beginReplacement(name, target);
}

// Whether the file holds the expected bytes, read again under the lock.
// Compares the whole file with `expected`, piece by piece from its first byte; 0 or the errno.
int compareWithFile(int fd, std::string_view expected, bool& same) {
    same = false;
    std::string piece(ComparePiece, '\0');
    std::size_t done = 0;
    for (;;) {
        ssize_t n = ::pread(fd, piece.data(), piece.size(), static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        const auto got = static_cast<std::size_t>(n);
        if (got == 0) break;
        if (done + got > expected.size() ||
            std::string_view(piece.data(), got) != expected.substr(done, got))
            return 0;
        done += got;
        actOnPendingSignal();
    }
    same = done == expected.size();
    return 0;
}

// Whether the file holds the expected bytes, read again under the lock.
bool holdsExpected(const Replacement& target, const FileSnapshot& expected, FileFailure& failed) {
    bool same = false;
    if (int err = compareWithFile(target.file, expected.bytes, same); err != 0) {
        failed = failure(err == EBADF ? ErrPathFileAccess : ErrDeviceIo, ReadingUnderLock);
        return false;
    }
    return same;
}

}  // namespace

bool sameSnapshot(const FileSnapshot& a, const FileSnapshot& b) {
    return sameFile(a.device, a.inode, b.device, b.inode) && a.bytes == b.bytes;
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

void populatePages(char* from, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    // Only a hint: where the system refuses it, the pages come in as they are touched.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto address = reinterpret_cast<std::uintptr_t>(from);
    // The whole pages inside the buffer: from its first page boundary to its last.
    const std::size_t head = (page - address % page) % page;
    const std::size_t tail = (address + size) % page;
    if (size >= head + tail + PopulateAtLeast)
        madvise(from + head, size - head - tail, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)size;
#endif
}

FileFailure readWholeFile(std::string_view fileName, FileSnapshot& into) {
    const std::string name(fileName);
    FileFailure failed;
    int openErrno = 0;
    int fd = openChecked(name, O_RDONLY, true, OpeningToRead, failed, openErrno);
    if (fd < 0) return failed;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) > WholeFileLimit) {
        ::close(fd);
        return failure(ErrPathFileAccess, NotReadable);
    }
    clearNonBlocking(fd);
    into.device = st.st_dev;
    into.inode = st.st_ino;
    std::string& bytes = into.bytes;
    // One byte more than the length, to see the end in the same pass; the file may have
    // grown since fstat, and the limit holds for what is read.
    // Its pages are made present at once, not by a fault per page as they are filled.
    bytes.reserve(static_cast<std::size_t>(st.st_size) + 1);
    populatePages(bytes.data(), static_cast<std::size_t>(st.st_size) + 1);
    bytes.assign(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > WholeFileLimit) break;
            bytes.resize(std::min(done + ReadPiece, WholeFileLimit + 1));
        }
        ssize_t n = ::read(fd, bytes.data() + done, std::min(bytes.size() - done, ReadPiece));
        if (n < 0 && errno != EINTR) {
            ::close(fd);
            bytes.clear();
            return failure(ErrDeviceIo, ReadingDisk);
        }
        if (n == 0) break;
        if (n > 0) done += static_cast<std::size_t>(n);
        actOnPendingSignal();
    }
    ::close(fd);
    bytes.resize(done);
    if (done > WholeFileLimit) {
        bytes.clear();
        return failure(ErrPathFileAccess, NotReadable);
    }
    return {};
}

FileFailure fileStillHolds(std::string_view fileName, const FileSnapshot& read, bool& same) {
    same = false;
    const std::string name(fileName);
    FileFailure failed;
    int openErrno = 0;
    int fd = openChecked(name, O_RDONLY, true, OpeningToRead, failed, openErrno);
    if (fd < 0) return failed;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failure(ErrPathFileAccess, NotReadable);
    }
    if (sameFile(st.st_dev, st.st_ino, read.device, read.inode) &&
        static_cast<std::size_t>(st.st_size) == read.bytes.size()) {
        clearNonBlocking(fd);
        if (compareWithFile(fd, read.bytes, same) != 0) {
            ::close(fd);
            return failure(ErrDeviceIo, ReadingDisk);
        }
    }
    ::close(fd);
    return {};
}

FileFailure beginReplacement(std::string_view fileName, Replacement& into) {
    releaseReplacement(into);
    Replacement target;
    target.name = std::string(fileName);
    if (target.name.empty()) return failure(ErrBadFileNameOrNumber, OpeningToWrite);
    FileFailure failed;
    int openErrno = 0;
    // Read and write where the file allows it (the old bytes are kept for an in-place write);
    // a file that may only be written is still replaced by a rename.
    target.file = openChecked(target.name, O_RDWR, false, OpeningToWrite, failed, openErrno);
    if (target.file < 0 && openErrno == EACCES)
        target.file = openChecked(target.name, O_WRONLY, false, OpeningToWrite, failed, openErrno);
    if (target.file < 0) {
        if (openErrno != ENOENT) return failed;
        struct stat st;
        if (lstat(target.name.c_str(), &st) == 0) {
            // A dangling link would create a file wherever it points: refused.
            return failure(ErrPathFileAccess, OpeningToWrite);
        }
        // Created at the end, beside where the name is; the name itself is never resolved.
        target.base = baseOf(target.name);
        target.folder = ::open(folderOf(target.name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (target.folder < 0)
            return failure(openError(errno, target.name, false), MissingInFolder);
        if (faccessat(target.folder, ".", W_OK | X_OK, AT_EACCESS) != 0) {
            releaseReplacement(target);
            return failure(ErrPathFileAccess, MissingInFolder);
        }
        into = std::move(target);
        return {};
    }
    clearNonBlocking(target.file);
    if (fstat(target.file, &target.opened) != 0) {
        releaseReplacement(target);
        return failure(ErrDeviceIo, NotWritable);
    }
    // Only a regular file is replaced; one without any write permission bit is read-only
    // for every user, root included, and refused.
    if (!S_ISREG(target.opened.st_mode) || (target.opened.st_mode & 0222) == 0) {
        releaseReplacement(target);
        return failure(ErrPathFileAccess, NotWritable);
    }
    // The folder of the file actually opened, and its name there.
    char* resolved = realpath(target.name.c_str(), nullptr);
    if (resolved == nullptr) {
        releaseReplacement(target);
        return failure(ErrPathFileAccess, FolderOfFile);
    }
    const std::string path(resolved);
    std::free(resolved);
    target.base = baseOf(path);
    target.folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (target.folder < 0 || !nameStillLeadsToFile(target)) {
        releaseReplacement(target);
        return failure(ErrPathFileAccess, FolderOfFile);
    }
    const bool folderWritable = faccessat(target.folder, ".", W_OK | X_OK, AT_EACCESS) == 0;
    target.strategy = target.opened.st_nlink > 1 || !folderWritable ? WriteStrategy::InPlace
                                                                    : WriteStrategy::Rename;
    into = std::move(target);
    return {};
}

ReplaceResult finishReplacement(Replacement& target, std::string_view contents,
                                const FileSnapshot* expected) {
    if (!fitsSizeLimit(contents.size())) return failed(ErrDiskFull, SizeLimit);
    if (expected != nullptr &&
        (target.file < 0 ||
         !sameFile(target.opened.st_dev, target.opened.st_ino, expected->device, expected->inode)))
        return {ReplaceOutcome::Changed, {}};
    if (target.file >= 0) {
        for (int opening = 0;; ++opening) {
            const LockOutcome lock =
                lockFile(target.file, LockKind::Exclusive, target.folder, target.base.c_str());
            if (lock == LockOutcome::Held) break;
            if (lock == LockOutcome::TimedOut) return {ReplaceOutcome::InUse, {}};
            if (lock == LockOutcome::Failed) return failed(ErrPermissionDenied, TakingLock);
            // Moved: another file now has the name.
            if (expected != nullptr || opening == MaxReopenings)
                return {ReplaceOutcome::Changed, {}};
            if (FileFailure f = reopen(target); f.error != 0) return {ReplaceOutcome::Failed, f};
            if (target.file < 0) break;  // gone meanwhile: created anew
        }
    }
    if (expected != nullptr) {
        FileFailure f;
        if (!holdsExpected(target, *expected, f)) {
            if (f.error != 0) return {ReplaceOutcome::Failed, f};
            return {ReplaceOutcome::Changed, {}};
        }
    }
    if (target.strategy == WriteStrategy::Rename) {
        bool refused = false;
        ReplaceResult result = replaceByRename(target, contents, refused);
        if (!refused) return result;
        if (!target.temporary.empty()) unlinkat(target.folder, target.temporary.c_str(), 0);
        target.temporary.clear();
        target.strategy = WriteStrategy::InPlace;
    }
    return replaceInPlace(target, contents);
}

void releaseReplacement(Replacement& target) {
    if (!target.temporary.empty() && target.folder >= 0)
        unlinkat(target.folder, target.temporary.c_str(), 0);
    closeDescriptor(target.file);  // releases the lock too
    closeDescriptor(target.folder);
    target = Replacement{};
}

}  // namespace zelk
