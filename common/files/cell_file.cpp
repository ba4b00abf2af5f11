// The cell file ZELK.DAT: record access through the door and the descriptor kit.
#include "common/files/cell_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/files/beside.h"
#include "common/files/data_file.h"
#include "common/files/file_lock.h"
#include "common/program_end/program_end.h"

namespace zelk {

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
constexpr FailurePlace BackupFolder{0x2000, 0x0090};  // the folder of the file, for its backup

// How often a lock is taken again on a name that keeps leading to yet another file before
// that counts as a lock that cannot be had.
constexpr int MaxLockReopens = 20;

Descriptor openFile;          // ZELK.DAT, closed while the cell file is
struct stat openIdentity {};  // what openFile holds

// The file's length as last seen (opened, read to its end, written): a record read wholly
// beyond it needs no further look at the file. -1: not known.
off_t knownLength = -1;

// The record last read, kept only to undo a write that fails part-way (never to answer a
// read): its bytes as they were on disk, and the file's length when the record reached
// past the end of the file (-1 when it lay wholly inside).
struct LastRead {
    std::int32_t number = 0;
    CellRecordBytes bytes{};
    off_t fileLength = -1;
};
LastRead lastRead;

// ZELK.DAT.bak put in place before the run's first change of the file, until that change is
// made: the folder it is in and the previous backup kept aside (beside.h).
struct CellBackup {
    Descriptor folder;
    std::string base;
    PlacedBackup placed;
};
CellBackup cellBackup;

// The first change is made: the backup stays.
void backupStays() {
    if (!cellBackup.placed.placed) return;
    confirmBackup(cellBackup.folder.get(), cellBackup.placed);
    cellBackup.folder.close();
}

// No change was made: the backup before this run's is back.
void backupTakenBack() {
    if (!cellBackup.placed.placed) return;
    undoBackup(cellBackup.folder.get(), cellBackup.base, cellBackup.placed);
    cellBackup.folder.close();
    unmarkKeptThisRun(CellFileName);
}

bool accessRefused(const OpenedFile& file) {
    return file.refusal == Refusal::SystemError &&
           (file.error == EACCES || file.error == EPERM || file.error == EROFS);
}

// Opens ZELK.DAT as CellFile::open describes.
OpenedFile openCellFile() {
    OpenedFile file = openDataFile(CellFileName, O_RDWR);
    if (file.refusal == Refusal::Missing) {
        file = openOrCreateDataFile(CellFileName, O_RDWR);
        // A file this run created has no earlier state to keep.
        if (file.opened() && file.identity.st_size == 0 && file.created)
            markKeptThisRun(CellFileName);
    } else if (accessRefused(file)) {
        // Reduced access: a file that may only be read can still be viewed, and the first
        // write then fails; one that may only be written can still take records.
        file = openDataFile(CellFileName, O_WRONLY);
        if (accessRefused(file)) file = openDataFile(CellFileName, O_RDONLY);
    }
    return file;
}

// Makes the file opened the cell file, or ends the program with the report of the refusal.
void adopt(OpenedFile file, FailurePlace refused) {
    if (!file.opened()) {
        CellFile::close();
        fail(refusalError(file, CellFileName, false), refused);
    }
    openFile = std::move(file.fd);
    openIdentity = file.identity;
    knownLength = file.identity.st_size;
    lastRead.number = 0;
}

// Closes the file, then ends the program with the report of the failed transfer.
[[noreturn]] void failTransfer(int errorNumber, FailurePlace place) {
    CellFile::close();
    fail(errorNumber, place);
}

off_t recordOffset(std::int32_t n) {
    return static_cast<off_t>(n - 1) * static_cast<off_t>(CellRecordSize);
}

std::string_view bytesOf(const CellRecordBytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The file's length after a read that stopped `done` bytes into a record at `start`.
off_t lengthAfterShortRead(off_t start, std::size_t done) {
    // The read ended at the end of the file: there it lies.
    if (done > 0) return start + static_cast<off_t>(done);
    // Wholly beyond the end: what was last seen holds while it does not say otherwise.
    if (knownLength >= 0 && knownLength <= start) return knownLength;
    struct stat info;
    return fstat(openFile.get(), &info) == 0 ? info.st_size : -1;
}

// A write of record n stopped after `done` of its bytes (the disk took no more): puts back
// what the record held when it was read, so that no record is left half old and half new.
// False when the file may now hold other bytes than before the write.
bool undoPartialWrite(std::int32_t n, off_t start, std::size_t done) {
    if (done == 0) return true;
    if (lastRead.number != n) return false;
    std::size_t restore = done;
    if (lastRead.fileLength >= 0) {
        const off_t inside = lastRead.fileLength > start ? lastRead.fileLength - start : 0;
        restore = std::min(done, static_cast<std::size_t>(inside));
        // The write made the file longer: cut it back to where it ended.
        struct stat info;
        if (fstat(openFile.get(), &info) == 0 && info.st_size == start + static_cast<off_t>(done)) {
            if (ftruncate(openFile.get(), lastRead.fileLength) != 0) return false;
        }
    }
    // Nothing more can be done when this fails too; the report follows.
    return writeFullyAt(openFile.get(), bytesOf(lastRead.bytes).substr(0, restore), start).error ==
           0;
}

// Keeps ZELK.DAT as it is as ZELK.DAT.bak, by a copy beside the file actually opened: before
// the run's first record written that changes the file (under the lock, so that no other
// program of ours changes it meanwhile). A file opened for reading only takes no record, so it is
// not kept: its first write fails as before.
void keepBeforeFirstWrite() {
    if (keptThisRun(CellFileName)) return;
    if ((fcntl(openFile.get(), F_GETFL) & O_ACCMODE) == O_RDONLY) return;
    CellBackup& b = cellBackup;
    if (!locateFile(CellFileName, openIdentity, b.folder, b.base))
        failTransfer(ErrPathFileAccess, BackupFolder);
    Kept kept = Kept::Made;
    if (const FileFailure f =
            keepByCopy(b.folder.get(), b.base, openFile.get(), openIdentity, kept, b.placed);
        f.error != 0)
        failTransfer(f.error, f.place);
    markKeptThisRun(CellFileName);
}

void closeCellFile(void*) {
    CellFile::close();
}

}  // namespace

namespace CellFile {

void open() {
    if (openFile.isOpen()) fail(ErrFileAlreadyOpen, OpenWhileOpen);
    registerOpenFile(&openFile, &closeCellFile);
    adopt(openCellFile(), OpenRefused);
}

void lock() {
    if (!openFile.isOpen()) fail(ErrBadFileNameOrNumber, LockNotOpen);
    for (int reopens = 0;; ++reopens) {
        const LockOutcome outcome =
            lockFile(openFile.get(), LockKind::Exclusive, AT_FDCWD, CellFileName);
        if (outcome == LockOutcome::Held) return;
        // Another holder kept it for the whole wait, or flock itself failed: the report for
        // a sharing or lock conflict.
        if (outcome == LockOutcome::TimedOut) failTransfer(ErrPermissionDenied, LockTimedOut);
        if (outcome == LockOutcome::Failed || reopens == MaxLockReopens)
            failTransfer(ErrPermissionDenied, LockFailed);
        // The name leads to another file now (one renamed over it, or none at all): the
        // records written from here on belong in that one, so it replaces the open file.
        adopt(openCellFile(), LockReopenRefused);
    }
}

void unlock() {
    if (openFile.isOpen()) unlockFile(openFile.get());
}

CellRecord readRecord(std::int32_t n) {
    if (n <= 0) fail(ErrBadRecordNumber, ReadBadNumber);
    if (!openFile.isOpen()) fail(ErrBadFileNameOrNumber, ReadNotOpen);
    CellRecordBytes bytes{};  // what lies beyond the end of the file stays zero
    const off_t start = recordOffset(n);
    const Transfer t =
        readFullyAt(openFile.get(), reinterpret_cast<char*>(bytes.data()), bytes.size(), start);
    if (t.error != 0) failTransfer(transferError(t.error), ReadFailed);
    lastRead.number = n;
    lastRead.bytes = bytes;
    lastRead.fileLength = -1;
    if (t.done < bytes.size()) {
        lastRead.fileLength = lengthAfterShortRead(start, t.done);
        knownLength = lastRead.fileLength;
    }
    return decodeCellRecord(bytes);
}

void writeRecord(std::int32_t n, const CellRecord& record) {
    if (n <= 0) fail(ErrBadRecordNumber, WriteBadNumber);
    if (!openFile.isOpen()) fail(ErrBadFileNameOrNumber, WriteNotOpen);
    const CellRecordBytes bytes = encodeCellRecord(record);
    // A write that would put back what the file holds changes nothing: it is not made, so that
    // the file (its time too) stays as it is, and nothing is kept.
    if (lastRead.number == n && lastRead.fileLength < 0 && lastRead.bytes == bytes) return;
    keepBeforeFirstWrite();
    const off_t start = recordOffset(n);
    // A record is written whole or undone before a termination signal is acted on.
    const SignalsDeferred deferred;
    const Transfer t = writeFullyAt(openFile.get(), bytesOf(bytes), start);
    if (t.error != 0) {
        // A file left as it was keeps the backup it had; one changed, the new one.
        if (undoPartialWrite(n, start, t.done)) {
            backupTakenBack();
        } else {
            backupStays();
        }
        failTransfer(transferError(t.error), WriteFailed);
    }
    backupStays();
    const off_t end = start + static_cast<off_t>(bytes.size());
    if (knownLength >= 0) knownLength = std::max(knownLength, end);
}

void close() {
    // A backup made for a write that never came is taken back.
    backupTakenBack();
    lastRead.number = 0;
    knownLength = -1;
    unregisterOpenFile(&openFile);
    openFile.close();  // never retried: the descriptor is gone either way
}

}  // namespace CellFile

}  // namespace zelk
