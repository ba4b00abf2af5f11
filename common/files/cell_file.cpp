// The cell file ZELK.DAT: record layout and record access.
#include "common/files/cell_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/files/descriptor.h"
#include "common/files/file_lock.h"
#include "common/program_end/program_end.h"
#include "common/terminal/screen.h"

namespace zelk {

// ---------------------------------------------------------------------------------------
// Record layout
// ---------------------------------------------------------------------------------------

namespace {

void putInteger(CellRecordBytes& bytes, std::size_t offset, std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    bytes[offset] = static_cast<unsigned char>(bits & 0xFF);
    bytes[offset + 1] = static_cast<unsigned char>(bits >> 8);
}

std::int16_t getInteger(const CellRecordBytes& bytes, std::size_t offset) {
    const auto bits = static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
    return static_cast<std::int16_t>(bits);
}

template <std::size_t N>
void putText(CellRecordBytes& bytes, std::size_t offset, const std::array<char, N>& text) {
    std::memcpy(bytes.data() + offset, text.data(), N);
}

template <std::size_t N>
void getText(const CellRecordBytes& bytes, std::size_t offset, std::array<char, N>& text) {
    std::memcpy(text.data(), bytes.data() + offset, N);
}

}  // namespace

CellRecordBytes encodeCellRecord(const CellRecord& record) {
    CellRecordBytes bytes{};
    putInteger(bytes, 0, record.cellNumber);
    putText(bytes, 2, record.lastPerson);
    putInteger(bytes, 32, record.path1);
    putInteger(bytes, 34, record.path2);
    putInteger(bytes, 36, record.path3);
    putInteger(bytes, 38, record.path4);
    putInteger(bytes, 40, record.weapon);
    putText(bytes, 42, record.guard);
    putInteger(bytes, 72, record.money);
    putText(bytes, 74, record.store);
    putText(bytes, 94, record.otherPerson1);
    putText(bytes, 124, record.otherPerson2);
    putText(bytes, 154, record.otherPerson3);
    putText(bytes, 184, record.bombInCell);
    putText(bytes, 189, record.bombOwner);
    putText(bytes, 219, record.prisonIndustry);
    putText(bytes, 249, record.industryOwner);
    putInteger(bytes, 279, record.guardCount);
    putText(bytes, 281, record.guardOwner);
    putInteger(bytes, 311, record.guardGang);
    return bytes;
}

CellRecord decodeCellRecord(const CellRecordBytes& bytes) {
    CellRecord record;
    record.cellNumber = getInteger(bytes, 0);
    getText(bytes, 2, record.lastPerson);
    record.path1 = getInteger(bytes, 32);
    record.path2 = getInteger(bytes, 34);
    record.path3 = getInteger(bytes, 36);
    record.path4 = getInteger(bytes, 38);
    record.weapon = getInteger(bytes, 40);
    getText(bytes, 42, record.guard);
    record.money = getInteger(bytes, 72);
    getText(bytes, 74, record.store);
    getText(bytes, 94, record.otherPerson1);
    getText(bytes, 124, record.otherPerson2);
    getText(bytes, 154, record.otherPerson3);
    getText(bytes, 184, record.bombInCell);
    getText(bytes, 189, record.bombOwner);
    getText(bytes, 219, record.prisonIndustry);
    getText(bytes, 249, record.industryOwner);
    record.guardCount = getInteger(bytes, 279);
    getText(bytes, 281, record.guardOwner);
    record.guardGang = getInteger(bytes, 311);
    return record;
}

// ---------------------------------------------------------------------------------------
// Record access
// ---------------------------------------------------------------------------------------

namespace {

// Failure places of the cell file (segment 2000).
constexpr FailurePlace OpenWhileOpen{0x2000, 0x0010};
constexpr FailurePlace OpenRefused{0x2000, 0x0020};
constexpr FailurePlace ReadBadNumber{0x2000, 0x0030};
constexpr FailurePlace ReadNotOpen{0x2000, 0x0038};
constexpr FailurePlace ReadFailed{0x2000, 0x0040};
constexpr FailurePlace WriteBadNumber{0x2000, 0x0050};
constexpr FailurePlace WriteNotOpen{0x2000, 0x0058};
constexpr FailurePlace WriteFailed{0x2000, 0x0060};
constexpr FailurePlace LockNotOpen{0x2000, 0x0068};
constexpr FailurePlace LockTimedOut{0x2000, 0x0070};
constexpr FailurePlace LockFailed{0x2000, 0x0078};
constexpr FailurePlace LockReopenRefused{0x2000, 0x0080};

// How often a lock is taken again on a name that keeps leading to yet another file before
// that counts as a lock that cannot be had.
constexpr int MaxLockReopens = 20;

int openFile = -1;  // the descriptor of ZELK.DAT, -1 while closed

// The record last read, kept only to undo a write that fails part-way (never to answer a
// read): its bytes as they were on disk, and the file's length when the record reached
// past the end of the file (-1 when it lay wholly inside).
struct LastRead {
    std::int32_t number = 0;
    CellRecordBytes bytes{};
    off_t fileLength = -1;
};
LastRead lastRead;

// The report for a refused open.
int openFailure(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return ErrPathNotFound;
        case EMFILE:
        case ENFILE:
        case ENOSPC:
        case EDQUOT:
            return ErrTooManyFiles;
        case EAGAIN:
        case ETXTBSY:
        case EBUSY:
            return ErrPermissionDenied;
        case EIO:
            return ErrDeviceIo;
        default:  // EACCES, EPERM, EROFS, EISDIR, ELOOP, ...
            return ErrPathFileAccess;
    }
}

// The report for a failed read or write.
int transferFailure(int err) {
    switch (err) {
        case EBADF:  // a transfer the access mode does not allow
        case EISDIR:
        case EACCES:
        case EPERM:
        case EROFS:
            return ErrPathFileAccess;
        case EAGAIN:
        case ETXTBSY:
            return ErrPermissionDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return ErrDiskFull;
        default:
            return ErrDeviceIo;
    }
}

// Tries one access mode; returns the descriptor or -1 with errno set. A missing file is
// created empty only when `create` is set. Anything but a regular file is refused, so that
// a pipe or device of that name can neither block the program nor take records.
int openAs(int access, bool create) {
    int flags = access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    if (create) flags |= O_CREAT;
    int fd;
    do {
        fd = ::open(CellFileName, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(info.st_mode) ? EISDIR : EACCES;
        return -1;
    }
    clearNonBlocking(fd);
    return fd;
}

bool accessRefused(int err) {
    return err == EACCES || err == EPERM || err == EROFS;
}

// Opens ZELK.DAT as CellFile::open describes; returns the descriptor or -1 with errno set.
int openCellFile() {
    int fd = openAs(O_RDWR, false);
    if (fd < 0 && errno == ENOENT) {
        fd = openAs(O_RDWR, true);  // a missing file is created empty
    } else if (fd < 0 && accessRefused(errno)) {
        // Reduced access: a file that may only be read can still be viewed, and the first
        // write then fails; one that may only be written can still take records.
        fd = openAs(O_WRONLY, false);
        if (fd < 0 && accessRefused(errno)) fd = openAs(O_RDONLY, false);
    }
    return fd;
}

// Closes the file, then ends the program with the report of the failed transfer.
[[noreturn]] void failTransfer(int errorNumber, FailurePlace place) {
    CellFile::close();
    fail(errorNumber, place);
}

off_t recordOffset(std::int32_t n) {
    return static_cast<off_t>(n - 1) * static_cast<off_t>(CellRecordSize);
}

// A write of record n stopped after `done` of its bytes (the disk took no more): puts back
// what the record held when it was read, so that no record is left half old and half new.
void undoPartialWrite(std::int32_t n, off_t start, std::size_t done) {
    if (done == 0 || lastRead.number != n) return;
    std::size_t restore = done;
    if (lastRead.fileLength >= 0) {
        const off_t inside = lastRead.fileLength > start ? lastRead.fileLength - start : 0;
        restore = std::min(done, static_cast<std::size_t>(inside));
        // The write made the file longer: cut it back to where it ended.
        struct stat info;
        if (fstat(openFile, &info) == 0 && info.st_size == start + static_cast<off_t>(done)) {
            if (ftruncate(openFile, lastRead.fileLength) != 0) return;
        }
    }
    std::size_t put = 0;
    while (put < restore) {
        const ssize_t wrote = pwrite(openFile, lastRead.bytes.data() + put, restore - put,
                                     start + static_cast<off_t>(put));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;  // nothing more can be done; the report follows
        put += static_cast<std::size_t>(wrote);
    }
}

}  // namespace

namespace CellFile {

void open() {
    if (openFile >= 0) fail(ErrFileAlreadyOpen, OpenWhileOpen);
    registerFileCloser(&CellFile::close);
    const int fd = openCellFile();
    if (fd < 0) fail(openFailure(errno), OpenRefused);
    openFile = fd;
}

void lock() {
    if (openFile < 0) fail(ErrBadFileNameOrNumber, LockNotOpen);
    // What the screen has printed so far is shown while the lock is waited for.
    flushOutput();
    for (int reopens = 0;; ++reopens) {
        const LockOutcome outcome = lockFile(openFile, LockKind::Exclusive, AT_FDCWD, CellFileName);
        if (outcome == LockOutcome::Held) return;
        // Another holder kept it for the whole wait, or flock itself failed: the report for
        // a sharing or lock conflict.
        if (outcome == LockOutcome::TimedOut) failTransfer(ErrPermissionDenied, LockTimedOut);
        if (outcome == LockOutcome::Failed || reopens == MaxLockReopens)
            failTransfer(ErrPermissionDenied, LockFailed);
        // The name leads to another file now (one renamed over it, or none at all): the
        // records written from here on belong in that one, so it replaces the open file.
        const int fd = openCellFile();
        if (fd < 0) failTransfer(openFailure(errno), LockReopenRefused);
        ::close(openFile);
        openFile = fd;
        lastRead.number = 0;  // its record was the old file's
    }
}

void unlock() {
    if (openFile >= 0) unlockFile(openFile);
}

CellRecord readRecord(std::int32_t n) {
    if (n <= 0) fail(ErrBadRecordNumber, ReadBadNumber);
    if (openFile < 0) fail(ErrBadFileNameOrNumber, ReadNotOpen);
    CellRecordBytes bytes{};  // what lies beyond the end of the file stays zero
    const off_t start = recordOffset(n);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = pread(openFile, bytes.data() + done, bytes.size() - done,
                                  start + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            failTransfer(transferFailure(errno), ReadFailed);
        }
        if (got == 0) break;  // end of the file
        done += static_cast<std::size_t>(got);
    }
    lastRead.number = n;
    lastRead.bytes = bytes;
    lastRead.fileLength = -1;
    struct stat info;
    if (done < bytes.size() && fstat(openFile, &info) == 0) lastRead.fileLength = info.st_size;
    return decodeCellRecord(bytes);
}

void writeRecord(std::int32_t n, const CellRecord& record) {
    if (n <= 0) fail(ErrBadRecordNumber, WriteBadNumber);
    if (openFile < 0) fail(ErrBadFileNameOrNumber, WriteNotOpen);
    const CellRecordBytes bytes = encodeCellRecord(record);
    const off_t start = recordOffset(n);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = pwrite(openFile, bytes.data() + done, bytes.size() - done,
                                   start + static_cast<off_t>(done));
        if (put < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            undoPartialWrite(n, start, done);
            failTransfer(transferFailure(err), WriteFailed);
        }
        if (put == 0) {
            undoPartialWrite(n, start, done);
            failTransfer(ErrDiskFull, WriteFailed);
        }
        done += static_cast<std::size_t>(put);
    }
}

void close() {
    lastRead.number = 0;
    if (openFile < 0) return;
    ::close(openFile);  // never retried: the descriptor is gone either way
    openFile = -1;
}

bool isOpen() {
    return openFile >= 0;
}

}  // namespace CellFile

}  // namespace zelk
